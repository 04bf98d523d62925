#pragma once

#include <string>
#include <string_view>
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

// A command as the settings hold one: the text before the first blank is the program, the words
// after it its arguments.
struct CommandWords {
    std::string program;
    std::vector<std::string> arguments;
};
[[nodiscard]] CommandWords SplitCommand(std::string_view command);

// How a program run by RunProgram ended.
struct ProgramRun {
    int error = 0;      // the system's error number when it could not be started, else 0
    int exitStatus = 0; // its exit status; 128 + the signal's number when a signal ended it
    std::string output; // the end of what it wrote to standard output and error, at most 64 KiB
};

// Runs program with arguments (no shell) with standard input from /dev/null and waits for it.
[[nodiscard]] ProgramRun RunProgram(const std::string& program,
                                    const std::vector<std::string>& arguments);
