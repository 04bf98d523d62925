#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <signal.h>
#include <span>
#include <termios.h>
#include <vector>

namespace zmodem {

enum class IoResult { Ok, Timeout, CarrierLost };

// The line under the engine: buffered reads that wait with poll() up to a deadline, writes that
// give up after a time-out, and carrier loss (hang-up, EOF or EIO: on a pseudo-terminal the
// other side has gone). Works on a serial line, pty or socket alike. A terminal is made
// transparent for the batch and gets its settings back afterwards. Once cutFd (-1: none) is
// readable, every read and every wait reports carrier loss.
class Port {
public:
    explicit Port(int fd, int cutFd = -1);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Next byte, waiting at most timeout for the line.
    [[nodiscard]] IoResult ReadByte(std::uint8_t& byte, std::chrono::milliseconds timeout)
    {
        if (begin_ == end_) {
            IoResult result = Fill(timeout);
            if (result != IoResult::Ok)
                return result;
        }
        byte = buffer_[begin_++];
        return IoResult::Ok;
    }
    // Bytes read but not consumed yet.
    [[nodiscard]] std::span<const std::uint8_t> Buffered() const
    {
        return {buffer_.data() + begin_, end_ - begin_};
    }
    void Consume(std::size_t count) { begin_ += count; }
    void DiscardBuffered() { begin_ = end_ = 0; }
    // Waits up to timeout for more input and appends it to the buffer.
    [[nodiscard]] IoResult Fill(std::chrono::milliseconds timeout);
    // Takes whatever input is there without waiting; Timeout when there was none.
    [[nodiscard]] IoResult FillNow();
    // Writes all of data; Timeout when the line took nothing for a whole time-out.
    [[nodiscard]] IoResult Write(std::span<const std::uint8_t> data,
                                 std::chrono::milliseconds timeout)
    {
        std::size_t written = 0;
        return Write(data, 0, written, timeout);
    }
    // Writes what the line takes and waits for it only while more than backlog bytes are left;
    // written counts the bytes that went out.
    [[nodiscard]] IoResult Write(std::span<const std::uint8_t> data, std::size_t backlog,
                                 std::size_t& written, std::chrono::milliseconds timeout);
    // Switches off the terminal's processing of the bytes (XON/XOFF, CR/NL mapping, signals,
    // echo); speed, framing and hardware flow control stay as they are. Nothing on a socket or
    // a pty master.
    void MakeTransparent();

private:
    [[nodiscard]] IoResult ReadAvailable();

    int fd_;
    int cutFd_;
    int savedFlags_;
    sigset_t savedSignals_;
    std::optional<termios> savedTerminal_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace zmodem
