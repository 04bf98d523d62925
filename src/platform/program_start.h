#pragma once

#include <string>
#include <vector>

// Starts program with arguments (no shell: nothing in them is interpreted) as a process of its own,
// in a new session, that outlives us and is never waited for. A program without a "/" is looked up
// in PATH. Gives 0 when it started, else the system's error number (for instance ENOENT).
[[nodiscard]] int StartIndependentProgram(const std::string& program,
                                          const std::vector<std::string>& arguments);

// Full path of program found in PATH (or program itself when it holds a "/" and is executable);
// empty when there is none.
[[nodiscard]] std::string FindProgram(const std::string& program);

// Splits text into words at runs of blanks and tabs.
[[nodiscard]] std::vector<std::string> SplitWords(const std::string& text);
