#pragma once

#include <string>

// snprintf into a std::string, for the fixed texts with their patterns.
[[nodiscard]] std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
