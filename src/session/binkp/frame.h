#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace binkp {

// Command numbers as they go on the wire.
enum class Command : std::uint8_t {
    Nul = 0,
    Adr = 1,
    Pwd = 2,
    File = 3,
    Ok = 4,
    Eob = 5,
    Got = 6,
    Err = 7,
    Bsy = 8,
    Get = 9,
    Skip = 10,
};

// A frame's header holds 15 bits of length.
inline constexpr std::size_t kMaxFrameData = 0x7FFF;

struct Frame {
    bool isCommand = false;
    std::uint8_t command = 0;           // the command's number when isCommand
    std::span<const std::uint8_t> data; // a command's argument, or the file data
};

enum class FrameStatus { Complete, NeedMore, Malformed };

// Cuts frames out of the bytes the remote sends. Read straight into Space() and Commit() what
// arrived; a frame's data stays valid until the next Space() or Commit().
class FrameReader {
public:
    FrameReader();

    [[nodiscard]] std::span<std::uint8_t> Space();
    void Commit(std::size_t count);
    void Feed(std::span<const std::uint8_t> bytes);
    // Malformed: a command frame without its command byte.
    [[nodiscard]] FrameStatus Next(Frame& frame);
    // True when bytes of an unfinished frame wait.
    [[nodiscard]] bool HasPartialFrame() const { return end_ != start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Appends a command frame; an argument longer than a frame holds is cut.
void AppendCommand(std::string& out, Command command, std::string_view argument);
// Appends a data frame's header for length bytes (at most kMaxFrameData) that follow it.
void AppendDataHeader(std::string& out, std::size_t length);

// The argument as text: a trailing NUL that some mailers send is dropped.
[[nodiscard]] std::string_view ArgumentText(const Frame& frame);
} // namespace binkp
