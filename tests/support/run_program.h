#pragma once

#include <string>
#include <vector>

// Runs program with arguments in directory, its output in directory/out.txt and its errors in
// directory/err.txt, and waits for it; gives its exit status, -1 when it could not run or was
// killed.
int RunProgram(const std::string& program, std::vector<std::string> arguments,
               const std::string& directory);
