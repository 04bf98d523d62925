#pragma once

#include <string>
#include <vector>

// Looks up every system of the raw lists in the compiled files of directory: by address and by
// sysop name, each must give the system with the phone, names, baud and flags the raw line holds;
// addresses next to them that the lists do not hold must give "not found". Prints a summary and
// the first failures; true when nothing failed.
[[nodiscard]] bool CheckCompiledNodelist(const std::string& directory,
                                         const std::vector<std::string>& inputPaths);
