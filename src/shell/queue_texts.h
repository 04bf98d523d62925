#pragma once

#include <string>

// "st", "nd", "rd" or "th" for a count: "th" for 10 to 20, otherwise by the last decimal digit.
[[nodiscard]] const char* OrdinalEnding(int count);
