#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts program with arguments in directory, its standard output in output/out.txt (or on
// outputFd when that is not -1) and its errors in output/err.txt. -1 when it cannot start.
pid_t StartProgram(const std::string& program, std::vector<std::string> arguments,
                   const std::string& directory, const std::string& output, int outputFd = -1);

// Runs program with arguments in directory, its output in directory/out.txt and its errors in
// directory/err.txt, and waits for it; gives its exit status, -1 when it could not run or was
// killed.
int RunProgram(const std::string& program, std::vector<std::string> arguments,
               const std::string& directory);

// A program started above that has ended is reaped and pid set to 0; true then.
bool ProgramEnded(pid_t& pid);
// Ends a program started above (SIGTERM) and waits for it; pid becomes 0. Nothing when pid <= 0.
void StopProgram(pid_t& pid);
