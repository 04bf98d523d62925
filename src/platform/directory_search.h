#pragma once

#include <string>
#include <string_view>
#include <vector>

// Names of the ordinary files in directory whose names match pattern ("*" any run, "?" one
// character), without regard to letter case, so "*.MSG" finds "12.msg". Hidden (dot) files,
// directories and other special files are not listed. Sorted by name.
[[nodiscard]] std::vector<std::string> FindPlainFiles(const std::string& directory,
                                                      std::string_view pattern);

[[nodiscard]] bool MatchesPattern(std::string_view name, std::string_view pattern);
