#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "line_noise.h"

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept
        : fd_(other.Release())
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    int Get() const { return fd_; }
    int Release();
    void Reset();

private:
    int fd_ = -1;
};

// Two connected ends of a line.
struct LinePair {
    Fd first;
    Fd second;
};

// A pseudo-terminal: first is the master, second the slave in raw mode.
[[nodiscard]] LinePair OpenPtyPair();
[[nodiscard]] LinePair OpenSocketPair();

// A program run with fd as its standard input and output; killed and reaped when destroyed.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, int fd, const std::string& directory,
                 const std::string& errorLog);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the exit; false when the time ran out. status is the exit code (128 + signal);
    // usage, when given, receives the child's CPU times.
    [[nodiscard]] bool Wait(std::chrono::milliseconds timeout, int& status,
                            struct rusage* usage = nullptr);
    void Kill(int signal);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    Fd pidFd_;
    bool reaped_ = false;
};

// Copies bytes between two descriptors in both directions until either side closes (then it
// closes both), flipping bits of the bytes at the given offsets of the first-to-second stream.
// With a rate, the first-to-second direction behaves like a serial line of that many bytes per
// second: each byte arrives once its transmission time has passed. With a bit error rate, both
// directions also get random bit errors (seeded).
class Relay {
public:
    Relay(Fd first, Fd second, std::set<std::uint64_t> corruptOffsets = {},
          std::uint32_t bytesPerSecond = 0, double bitErrorRate = 0, std::uint64_t seed = 1);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

private:
    void Run();

    Fd first_;
    Fd second_;
    Fd stopRead_;
    Fd stopWrite_;
    std::set<std::uint64_t> corrupt_;
    std::uint32_t rate_;
    LineNoise forwardNoise_;
    LineNoise backwardNoise_;
    std::thread thread_;
};

// Random bytes from a fixed seed.
[[nodiscard]] std::string RandomBytes(std::size_t count, std::uint32_t seed);
