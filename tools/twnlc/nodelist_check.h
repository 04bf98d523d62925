#pragma once

#include <string>
#include <vector>

// Looks up every system of the raw lists in the compiled files of directory: by address and by
// sysop name, each must give the system with the phone, names, baud and flags the raw line holds;
// addresses next to them that the lists do not hold must give "not found"; the flags file must
// hold each system's flags and name as listed. Prints a summary with the count of systems that
// list binkp and of those that have a phone to dial, and the first failures; true when nothing
// failed.
[[nodiscard]] bool CheckCompiledNodelist(const std::string& directory,
                                         const std::vector<std::string>& inputPaths);
