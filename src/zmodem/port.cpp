#include "port.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/line_cut.h"

namespace zmodem {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

sigset_t PipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// Waits for events on fd or for the cut; 0 when the time ran out. poll() leaves out a cutFd of -1.
int PollFor(int fd, int cutFd, short events, std::chrono::milliseconds timeout, short& revents,
            bool& cut)
{
    pollfd entries[] = {{fd, events, 0}, {cutFd, POLLIN, 0}};
    for (;;) {
        int ready = ::poll(entries, 2, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        revents = entries[0].revents;
        cut = (entries[1].revents & POLLIN) != 0;
        return ready;
    }
}

} // namespace

Port::Port(int fd, int cutFd)
    : fd_(fd)
    , cutFd_(cutFd)
    , savedFlags_(::fcntl(fd, F_GETFL))
    , buffer_(kBufferSize)
{
    if (savedFlags_ >= 0)
        ::fcntl(fd_, F_SETFL, savedFlags_ | O_NONBLOCK);
    // A peer that closes a socket must end the batch, not the process.
    sigset_t pipe = PipeSignal();
    ::pthread_sigmask(SIG_BLOCK, &pipe, &savedSignals_);
    // A pty master's settings are those of the other end: they are not ours to change.
    termios settings{};
    unsigned int ptyNumber = 0;
    if (::tcgetattr(fd_, &settings) == 0 && ::ioctl(fd_, TIOCGPTN, &ptyNumber) != 0)
        savedTerminal_ = settings;
    MakeTransparent();
}

Port::~Port()
{
    if (savedTerminal_)
        ::tcsetattr(fd_, TCSANOW, &*savedTerminal_);
    if (savedFlags_ >= 0)
        ::fcntl(fd_, F_SETFL, savedFlags_);
    sigset_t pipe = PipeSignal();
    timespec none{0, 0};
    while (::sigtimedwait(&pipe, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &savedSignals_, nullptr);
}

void Port::MakeTransparent()
{
    termios settings{};
    if (!savedTerminal_ || ::tcgetattr(fd_, &settings) != 0)
        return;
    tcflag_t control = settings.c_cflag;
    ::cfmakeraw(&settings);
    settings.c_cflag = control;
    // With VMIN above 1, poll() would wait for that many bytes.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &settings);
}

IoResult Port::ReadAvailable()
{
    // Checked before every read: a line that keeps bringing data would never make us wait.
    if (IsLineCut(cutFd_))
        return IoResult::CarrierLost;
    if (begin_ == end_)
        begin_ = end_ = 0;
    if (end_ == buffer_.size()) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            return IoResult::Ok;
        }
        if (got == 0)
            return IoResult::CarrierLost;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IoResult::Timeout;
        return IoResult::CarrierLost;
    }
}

IoResult Port::FillNow() { return ReadAvailable(); }

IoResult Port::Fill(std::chrono::milliseconds timeout)
{
    // Most reads find data waiting, so try before paying for a poll().
    IoResult result = ReadAvailable();
    if (result != IoResult::Timeout)
        return result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return IoResult::Timeout;
        short revents = 0;
        bool cut = false;
        if (PollFor(fd_, cutFd_, POLLIN, left, revents, cut) == 0)
            return IoResult::Timeout;
        if (cut)
            return IoResult::CarrierLost;
        result = ReadAvailable();
        if (result != IoResult::Timeout)
            return result;
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
            return IoResult::CarrierLost;
    }
}

IoResult Port::Write(std::span<const std::uint8_t> data, std::size_t backlog, std::size_t& written,
                     std::chrono::milliseconds timeout)
{
    written = 0;
    while (written < data.size()) {
        ssize_t wrote = ::write(fd_, data.data() + written, data.size() - written);
        if (wrote > 0) {
            written += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return IoResult::CarrierLost;
        if (data.size() - written <= backlog)
            break;
        short revents = 0;
        bool cut = false;
        if (PollFor(fd_, cutFd_, POLLOUT, timeout, revents, cut) == 0)
            return IoResult::Timeout;
        if (cut)
            return IoResult::CarrierLost;
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLOUT))
            return IoResult::CarrierLost;
    }
    return IoResult::Ok;
}

} // namespace zmodem
