#include "remote_line.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

bool RemoteLine::Send(std::string_view text)
{
    while (!text.empty()) {
        ssize_t written = ::send(fd_.Get(), text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool RemoteLine::ReadSome(std::chrono::milliseconds timeout)
{
    if (!fd_.IsValid())
        return false;
    pollfd entry{fd_.Get(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char buffer[4096];
    ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
    if (got <= 0)
        return false;
    std::scoped_lock hold(mutex_);
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool RemoteLine::Expect(std::string_view text, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::scoped_lock hold(mutex_);
            std::size_t found = received_.find(text, consumed_);
            if (found != std::string::npos) {
                consumed_ = found + text.size();
                return true;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(left))
            return false;
    }
}

std::string RemoteLine::Received() const
{
    std::scoped_lock hold(mutex_);
    return received_;
}

void RemoteLine::Drain(std::chrono::milliseconds quiet)
{
    while (ReadSome(quiet)) {
    }
}

int RemoteLine::Run(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                    const std::string& errorFile, std::chrono::milliseconds limit)
{
    return RunProgram(arguments, fd_.Get(), fd_.Get(), workingDirectory, errorFile, limit);
}

int RunProgram(const std::vector<std::string>& arguments, int inputFd, int outputFd,
               const std::string& workingDirectory, const std::string& errorFile,
               std::chrono::milliseconds limit)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::dup2(inputFd, 0);
        ::dup2(outputFd, 1);
        int error = ::open(errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (error >= 0)
            ::dup2(error, 2);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return WaitForProgram(child, limit);
}

int WaitForProgram(pid_t child, std::chrono::milliseconds limit)
{
    // Await the child's end through a process descriptor rather than by polling waitpid.
    int status = 0;
    UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    pollfd entry{exited.Get(), POLLIN, 0};
    if (!exited.IsValid() || ::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
