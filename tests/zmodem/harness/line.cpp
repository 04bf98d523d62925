#include "line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int Fd::Release()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::Reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

LinePair OpenPtyPair()
{
    Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.Get() < 0 || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
        std::abort();
    Fd slave(::open(::ptsname(master.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.Get() < 0)
        std::abort();
    termios settings{};
    ::tcgetattr(slave.Get(), &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave.Get(), TCSANOW, &settings);
    return {std::move(master), std::move(slave)};
}

LinePair OpenSocketPair()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    return {Fd(fds[0]), Fd(fds[1])};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int fd,
                           const std::string& directory, const std::string& errorLog)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::chdir(directory.c_str()) != 0 || ::dup2(fd, 0) < 0 || ::dup2(fd, 1) < 0 ||
            ::dup2(log, 2) < 0)
            ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid_ < 0)
        std::abort();
    pidFd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

ChildProcess::~ChildProcess()
{
    if (reaped_)
        return;
    Kill(SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool ChildProcess::Wait(std::chrono::milliseconds timeout, int& status, struct rusage* usage)
{
    pollfd entry{pidFd_.Get(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    int raw = 0;
    if (::wait4(pid_, &raw, 0, usage) != pid_)
        return false;
    reaped_ = true;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

void ChildProcess::Kill(int signal)
{
    if (!reaped_)
        ::kill(pid_, signal);
}

Relay::Relay(Fd first, Fd second, std::set<std::uint64_t> corruptOffsets,
             std::uint32_t bytesPerSecond, double bitErrorRate, std::uint64_t seed)
    : first_(std::move(first))
    , second_(std::move(second))
    , corrupt_(std::move(corruptOffsets))
    , rate_(bytesPerSecond)
    , forwardNoise_(bitErrorRate, seed)
    , backwardNoise_(bitErrorRate, seed + 1)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    stopRead_ = Fd(fds[0]);
    stopWrite_ = Fd(fds[1]);
    thread_ = std::thread([this] { Run(); });
}

Relay::~Relay()
{
    stopWrite_.Reset();
    thread_.join();
}

namespace {

constexpr std::size_t kPacedPiece = 16; // about a UART's FIFO
constexpr auto kLineIdle = std::chrono::milliseconds(20);

bool WriteAll(int fd, const std::uint8_t* data, std::size_t count)
{
    while (count > 0) {
        ssize_t wrote = ::write(fd, data, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

void Relay::Run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint64_t forwarded = 0;
    Clock::time_point lineFree = Clock::now();
    for (;;) {
        pollfd entries[3] = {
            {first_.Get(), POLLIN, 0}, {second_.Get(), POLLIN, 0}, {stopRead_.Get(), POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0 && errno != EINTR)
            break;
        if (entries[2].revents)
            break;
        bool closed = false;
        if (entries[0].revents) {
            // Paced: small pieces, each handed on when the line would have carried it.
            std::size_t room = rate_ != 0 ? kPacedPiece : buffer.size();
            ssize_t got = ::read(first_.Get(), buffer.data(), room);
            if (got <= 0) {
                closed = true;
            } else {
                for (ssize_t i = 0; i < got; ++i)
                    if (corrupt_.count(forwarded + static_cast<std::uint64_t>(i)))
                        buffer[static_cast<std::size_t>(i)] ^= 0x5A;
                forwarded += static_cast<std::uint64_t>(got);
                forwardNoise_.Apply(std::span(buffer.data(), static_cast<std::size_t>(got)));
                if (rate_ != 0) {
                    // Waking up a little late is our delay, not the line's: the bytes were
                    // already waiting. Only a real pause lets the line go idle.
                    Clock::time_point now = Clock::now();
                    if (now > lineFree + kLineIdle)
                        lineFree = now;
                    lineFree += std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(got) / rate_));
                    std::this_thread::sleep_until(lineFree);
                }
                closed = !WriteAll(second_.Get(), buffer.data(), static_cast<std::size_t>(got));
            }
        }
        if (!closed && entries[1].revents) {
            ssize_t got = ::read(second_.Get(), buffer.data(), buffer.size());
            if (got > 0)
                backwardNoise_.Apply(std::span(buffer.data(), static_cast<std::size_t>(got)));
            closed =
                got <= 0 || !WriteAll(first_.Get(), buffer.data(), static_cast<std::size_t>(got));
        }
        if (closed)
            break;
    }
    first_.Reset();
    second_.Reset();
}

std::string RandomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}
