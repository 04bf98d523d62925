#include "session/binkp/frame.h"

#include <algorithm>
#include <cstring>

namespace binkp {

namespace {

constexpr std::size_t kHeaderSize = 2;
constexpr std::uint16_t kCommandBit = 0x8000;
// Room for a few whole frames, so one read() can bring many small ones.
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kMinimumSpace = 64 * 1024;

void AppendHeader(std::string& out, bool isCommand, std::size_t length)
{
    auto header = static_cast<std::uint16_t>(length | (isCommand ? kCommandBit : 0));
    out += static_cast<char>(header >> 8);
    out += static_cast<char>(header & 0xFF);
}

} // namespace

FrameReader::FrameReader()
    : buffer_(kBufferSize)
{
}

std::span<std::uint8_t> FrameReader::Space()
{
    if (buffer_.size() - end_ < kMinimumSpace) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    return {buffer_.data() + end_, buffer_.size() - end_};
}

void FrameReader::Commit(std::size_t count) { end_ += std::min(count, buffer_.size() - end_); }

void FrameReader::Feed(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        std::span<std::uint8_t> space = Space();
        std::size_t count = std::min(space.size(), bytes.size());
        std::memcpy(space.data(), bytes.data(), count);
        Commit(count);
        bytes = bytes.subspan(count);
    }
}

FrameStatus FrameReader::Next(Frame& frame)
{
    if (end_ - start_ < kHeaderSize)
        return FrameStatus::NeedMore;
    const std::uint8_t* header = buffer_.data() + start_;
    const auto word = static_cast<std::uint16_t>(header[0] << 8 | header[1]);
    const std::size_t length = word & ~kCommandBit;
    if (end_ - start_ < kHeaderSize + length)
        return FrameStatus::NeedMore;
    const std::uint8_t* body = header + kHeaderSize;
    start_ += kHeaderSize + length;
    frame.isCommand = (word & kCommandBit) != 0;
    if (!frame.isCommand) {
        frame.command = 0;
        frame.data = {body, length};
        return FrameStatus::Complete;
    }
    if (length == 0)
        return FrameStatus::Malformed;
    frame.command = body[0];
    frame.data = {body + 1, length - 1};
    return FrameStatus::Complete;
}

void AppendCommand(std::string& out, Command command, std::string_view argument)
{
    argument = argument.substr(0, kMaxFrameData - 1);
    AppendHeader(out, true, argument.size() + 1);
    out += static_cast<char>(command);
    out += argument;
}

void AppendDataHeader(std::string& out, std::size_t length)
{
    AppendHeader(out, false, std::min(length, kMaxFrameData));
}

std::string_view ArgumentText(const Frame& frame)
{
    std::string_view text(reinterpret_cast<const char*>(frame.data.data()), frame.data.size());
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text;
}

} // namespace binkp
