#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "session/binkp/channel.h"
#include "session/binkp/frame.h"

namespace binkp {

// Queued output above this waits for the socket before more file data is added; one poll round
// then keeps the socket busy.
inline constexpr std::size_t kOutputTarget = 256 * 1024;

// The channel of a binkp session: frames in through a FrameReader, our frames out through one
// buffer that goes out in as few writes as the channel takes. Never blocks longer than a poll
// slice, so the abort flag is seen.
class FrameLink {
public:
    using Clock = std::chrono::steady_clock;
    enum class Wait { Frame, Closed, Failed, TimedOut, Aborted };

    FrameLink(std::unique_ptr<Channel> channel, bool debug);

    void Queue(Command command, std::string_view argument);
    // Appends a data frame of up to count bytes of the file fd from position; gives how many
    // bytes it holds (0 at the end of the file, -1 on a read error).
    [[nodiscard]] long QueueFileData(int fd, std::int64_t position, std::size_t count);
    // A data frame without data: all an empty file sends, and what the remote waits for.
    void QueueEmptyData() { AppendDataHeader(output_, 0); }
    [[nodiscard]] std::size_t Pending() const { return output_.size() - outputStart_; }
    [[nodiscard]] FrameStatus Next(Frame& frame) { return reader_.Next(frame); }
    // One wait of at most a poll slice, not beyond deadline: writes what the socket takes, reads
    // what came. False on a socket error (see Failure()); closed: the remote closed.
    [[nodiscard]] bool PollOnce(Clock::time_point deadline, bool& closed);
    // Writes everything queued; false when the socket failed or deadline passed.
    [[nodiscard]] bool FlushAll(Clock::time_point deadline);
    // The next frame, writing what is queued meanwhile; TimedOut at deadline or after silence
    // without a byte moving either way.
    [[nodiscard]] Wait AwaitFrame(Frame& frame, Clock::time_point deadline,
                                  std::chrono::milliseconds silence,
                                  const std::atomic<bool>& abortFlag);
    void MarkMovement() { lastMovement_ = Clock::now(); }
    [[nodiscard]] Clock::time_point LastMovement() const { return lastMovement_; }
    [[nodiscard]] const std::string& Failure() const { return failure_; }
    void Close() { channel_.reset(); }

private:
    [[nodiscard]] bool WriteSome();

    std::unique_ptr<Channel> channel_;
    bool debug_;
    FrameReader reader_;
    std::string output_;
    std::size_t outputStart_ = 0;
    Clock::time_point lastMovement_ = Clock::now();
    std::string failure_;
};

} // namespace binkp
