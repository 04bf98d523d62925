#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/unique_fd.h"

// The far end of a connection as a test script sees it: send text, await text, run a real peer
// program on it. Closing it (destruction) is the remote hanging up.
class RemoteLine {
public:
    explicit RemoteLine(UniqueFd fd)
        : fd_(std::move(fd))
    {
    }

    bool Send(std::string_view text);
    // Reads until text has arrived (after everything awaited before); false on time-out or EOF.
    bool Expect(std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything received so far.
    std::string Received() const;
    // Reads whatever arrives within quiet.
    void Drain(std::chrono::milliseconds quiet);
    // Runs a program with the line as its standard input and output (standard error goes to
    // errorFile, when given) and gives its exit status, or -1 when it could not run or was killed
    // after the time limit.
    int Run(const std::vector<std::string>& arguments, const std::string& workingDirectory = {},
            const std::string& errorFile = {},
            std::chrono::milliseconds limit = std::chrono::seconds(60));
    void Hangup() { fd_.Reset(); }

private:
    bool ReadSome(std::chrono::milliseconds timeout);

    UniqueFd fd_;
    mutable std::mutex mutex_;
    std::string received_;
    std::size_t consumed_ = 0;
};

// Runs a program to its end with a time limit; gives its exit status or -1.
int RunProgram(const std::vector<std::string>& arguments, int inputFd, int outputFd,
               const std::string& workingDirectory, const std::string& errorFile,
               std::chrono::milliseconds limit);
// Awaits the end of a child process; gives its exit status, or -1 when it was killed after the time
// limit.
int WaitForProgram(pid_t child, std::chrono::milliseconds limit);
