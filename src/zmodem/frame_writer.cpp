#include "frame_writer.h"

#include "crc.h"
#include "platform/number_text.h"

namespace zmodem {
namespace {

// Escapes data onto the end of out; worst case every byte doubles.
void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data,
                   const EscapeTable& escape)
{
    std::size_t start = out.size();
    out.resize(start + 2 * data.size());
    std::uint8_t* p = out.data() + start;
    for (std::uint8_t byte : data) {
        if (escape[byte]) {
            *p++ = kZdle;
            *p++ = byte ^ 0x40;
        } else {
            *p++ = byte;
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::array<std::uint8_t, 5> HeaderBytes(const Header& header)
{
    return {header.type, header.data[0], header.data[1], header.data[2], header.data[3]};
}

// The CRC field as sent: CRC-16 high byte first, CRC-32 (inverted) low byte first.
std::vector<std::uint8_t> CrcField(std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> tail, CrcKind kind)
{
    if (kind == CrcKind::Crc16) {
        std::uint16_t crc = UpdateCrc16(UpdateCrc16(0, data), tail);
        return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    }
    std::uint32_t crc = ~UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, data), tail);
    return {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
            static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
}

} // namespace

EscapeTable MakeEscapeTable(bool escapeControl)
{
    EscapeTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        int low = byte & 0x7F;
        bool always = low == 0x10 || low == kXon || low == kXoff || low == kZdle;
        bool control = escapeControl && low < 0x20;
        table[static_cast<std::size_t>(byte)] = always || control;
    }
    return table;
}

void AppendHexHeader(std::vector<std::uint8_t>& out, const Header& header)
{
    out.insert(out.end(), {kZpad, kZpad, kZdle, kZhex});
    auto bytes = HeaderBytes(header);
    for (std::uint8_t byte : bytes)
        AppendHexByte(out, byte);
    std::uint16_t crc = UpdateCrc16(0, bytes);
    AppendHexByte(out, static_cast<std::uint8_t>(crc >> 8));
    AppendHexByte(out, static_cast<std::uint8_t>(crc));
    out.push_back('\r');
    out.push_back('\n' | 0x80);
    // XON restarts a line stopped by flow control; not after ZACK or ZFIN, which may come last.
    auto type = static_cast<FrameType>(header.type);
    if (type != FrameType::Zack && type != FrameType::Zfin)
        out.push_back(kXon);
}

void AppendBinaryHeader(std::vector<std::uint8_t>& out, const Header& header, CrcKind crc,
                        const EscapeTable& escape)
{
    out.insert(out.end(), {kZpad, kZdle, crc == CrcKind::Crc32 ? kZbin32 : kZbin});
    auto bytes = HeaderBytes(header);
    AppendEscaped(out, bytes, escape);
    AppendEscaped(out, CrcField(bytes, {}, crc), escape);
}

void AppendSubpacket(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data,
                     FrameEnd end, CrcKind crc, const EscapeTable& escape)
{
    AppendEscaped(out, data, escape);
    std::uint8_t endByte = static_cast<std::uint8_t>(end);
    out.push_back(kZdle);
    out.push_back(endByte);
    AppendEscaped(out, CrcField(data, {&endByte, 1}, crc), escape);
}

} // namespace zmodem
