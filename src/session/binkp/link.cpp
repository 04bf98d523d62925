#include "session/binkp/link.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "session/printable_text.h"
#include "session/transfer_message.h"

namespace binkp {

namespace {

constexpr std::chrono::milliseconds kPollSlice(200); // how often the abort flag is looked at

} // namespace

FrameLink::FrameLink(std::unique_ptr<Channel> channel, bool debug)
    : channel_(std::move(channel))
    , debug_(debug)
{
}

void FrameLink::Queue(Command command, std::string_view argument)
{
    if (debug_) // never the password, not even its digest
        TransferMessage("binkp: send command %d \"%s\"", static_cast<int>(command),
                        command == Command::Pwd ? "..." : Printable(argument).c_str());
    AppendCommand(output_, command, argument);
}

long FrameLink::QueueFileData(int fd, std::int64_t position, std::size_t count)
{
    count = std::min(count, kMaxFrameData);
    const std::size_t at = output_.size();
    AppendDataHeader(output_, count);
    output_.resize(at + 2 + count);
    ssize_t got = ::pread(fd, output_.data() + at + 2, count, position);
    if (got <= 0) {
        output_.resize(at);
        return got < 0 ? -1 : 0;
    }
    if (static_cast<std::size_t>(got) < count) { // a short read: the header says what came
        std::string data = output_.substr(at + 2, static_cast<std::size_t>(got));
        output_.resize(at);
        AppendDataHeader(output_, static_cast<std::size_t>(got));
        output_ += data;
    }
    return static_cast<long>(got);
}

bool FrameLink::WriteSome()
{
    while (outputStart_ < output_.size()) {
        std::size_t written = 0;
        const auto* data = reinterpret_cast<const std::uint8_t*>(output_.data());
        switch (channel_->Write({data + outputStart_, output_.size() - outputStart_}, written)) {
        case Channel::Io::Moved: break;
        case Channel::Io::Blocked: return true;
        case Channel::Io::Closed:
        case Channel::Io::Failed: failure_ = channel_->Failure(); return false;
        }
        outputStart_ += written;
        lastMovement_ = Clock::now();
    }
    output_.clear();
    outputStart_ = 0;
    return true;
}

bool FrameLink::PollOnce(Clock::time_point deadline, bool& closed)
{
    if (outputStart_ > kOutputTarget) { // keep the buffer from growing at the front
        output_.erase(0, outputStart_);
        outputStart_ = 0;
    }
    pollfd wait{channel_->Fd(), static_cast<short>(POLLIN | (Pending() > 0 ? POLLOUT : 0)), 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    left = std::clamp(left, std::chrono::milliseconds(0), kPollSlice);
    const bool buffered = channel_->HasBuffered();
    int ready = ::poll(&wait, 1, buffered ? 0 : static_cast<int>(left.count()));
    if (ready < 0)
        return errno == EINTR;
    if (buffered)
        wait.revents |= POLLIN;
    if ((wait.revents & POLLOUT) != 0 && !WriteSome())
        return false;
    if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        return true;
    std::size_t got = 0;
    switch (channel_->Read(reader_.Space(), got)) {
    case Channel::Io::Moved: break;
    case Channel::Io::Blocked: return true;
    case Channel::Io::Closed: closed = true; return true;
    case Channel::Io::Failed: failure_ = channel_->Failure(); return false;
    }
    reader_.Commit(got);
    lastMovement_ = Clock::now();
    // A remote that holds back small writes until its last one is acknowledged (Nagle) would
    // otherwise wait for our delayed acknowledgement, some 40 ms, whenever it answers a command
    // in two writes. The kernel drops the setting again, so it is renewed after every read.
    int on = 1;
    (void)::setsockopt(channel_->Fd(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    return true;
}

bool FrameLink::FlushAll(Clock::time_point deadline)
{
    while (Pending() > 0) {
        if (Clock::now() >= deadline)
            return false;
        pollfd wait{channel_->Fd(), POLLOUT, 0};
        if (::poll(&wait, 1, static_cast<int>(kPollSlice.count())) < 0 && errno != EINTR)
            return false;
        if ((wait.revents & (POLLERR | POLLHUP)) != 0)
            return false;
        if ((wait.revents & POLLOUT) != 0 && !WriteSome())
            return false;
    }
    return true;
}

FrameLink::Wait FrameLink::AwaitFrame(Frame& frame, Clock::time_point deadline,
                                      std::chrono::milliseconds silence,
                                      const std::atomic<bool>& abortFlag)
{
    for (;;) {
        switch (reader_.Next(frame)) {
        case FrameStatus::Complete: return Wait::Frame;
        case FrameStatus::Malformed: failure_ = "a malformed frame"; return Wait::Failed;
        case FrameStatus::NeedMore: break;
        }
        if (abortFlag.load())
            return Wait::Aborted;
        const Clock::time_point now = Clock::now();
        const Clock::time_point silentUntil = lastMovement_ + silence;
        if (now >= deadline || now >= silentUntil)
            return Wait::TimedOut;
        bool closed = false;
        if (!PollOnce(std::min(deadline, silentUntil), closed))
            return Wait::Failed;
        if (closed)
            return Wait::Closed;
    }
}

} // namespace binkp
