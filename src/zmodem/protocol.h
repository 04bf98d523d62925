#pragma once

// Constants of the published ZModem protocol.

#include <array>
#include <cstdint>

namespace zmodem {

inline constexpr std::uint8_t kZpad = '*';
inline constexpr std::uint8_t kZdle = 0x18; // also CAN
inline constexpr std::uint8_t kZbin = 'A';
inline constexpr std::uint8_t kZhex = 'B';
inline constexpr std::uint8_t kZbin32 = 'C';
inline constexpr std::uint8_t kZrub0 = 'l'; // ZDLE form of 0x7F
inline constexpr std::uint8_t kZrub1 = 'm'; // ZDLE form of 0xFF
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
inline constexpr int kAbortCanCount = 5; // this many CANs in a row abort the session

enum class FrameType : std::uint8_t {
    Zrqinit = 0,
    Zrinit = 1,
    Zsinit = 2,
    Zack = 3,
    Zfile = 4,
    Zskip = 5,
    Znak = 6,
    Zabort = 7,
    Zfin = 8,
    Zrpos = 9,
    Zdata = 10,
    Zeof = 11,
    Zferr = 12,
    Zcrc = 13,
    Zchallenge = 14,
    Zcompl = 15,
    Zcan = 16,
    Zfreecnt = 17,
    Zcommand = 18,
    Zstderr = 19,
};
inline constexpr std::uint8_t kLastFrameType = 19;

enum class FrameEnd : std::uint8_t {
    Zcrce = 'h', // end of frame, header follows
    Zcrcg = 'i', // more data follows, no answer wanted
    Zcrcq = 'j', // more data follows, answer with ZACK
    Zcrcw = 'k', // end of frame, answer with ZACK
};

// ZRINIT flags (ZF0).
inline constexpr std::uint8_t kCanFullDuplex = 0x01;
inline constexpr std::uint8_t kCanOverlapIo = 0x02;
inline constexpr std::uint8_t kCanCrc32 = 0x20;
inline constexpr std::uint8_t kEscapeControl = 0x40;
inline constexpr std::uint8_t kEscape8 = 0x80;
// ZSINIT flags (ZF0).
inline constexpr std::uint8_t kSenderEscapeControl = 0x40;
inline constexpr std::uint8_t kSenderEscape8 = 0x80;
// ZFILE conversion option.
inline constexpr std::uint8_t kConversionBinary = 1;

enum class CrcKind { Crc16, Crc32 };

// The five bytes after the format byte: a type and four data bytes. The four bytes are either a
// little-endian position or the flags ZF3, ZF2, ZF1, ZF0 in that order.
struct Header {
    std::uint8_t type = 0;
    std::array<std::uint8_t, 4> data{};

    bool operator==(const Header&) const = default;
};

[[nodiscard]] inline Header MakePositionHeader(FrameType type, std::uint32_t position)
{
    return {static_cast<std::uint8_t>(type),
            {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
             static_cast<std::uint8_t>(position >> 16), static_cast<std::uint8_t>(position >> 24)}};
}

[[nodiscard]] inline Header MakeFlagsHeader(FrameType type, std::uint8_t zf0, std::uint8_t zf1 = 0,
                                            std::uint8_t zf2 = 0, std::uint8_t zf3 = 0)
{
    return {static_cast<std::uint8_t>(type), {zf3, zf2, zf1, zf0}};
}

[[nodiscard]] inline std::uint32_t HeaderPosition(const Header& header)
{
    return header.data[0] | header.data[1] << 8 | header.data[2] << 16 |
           static_cast<std::uint32_t>(header.data[3]) << 24;
}

[[nodiscard]] inline std::uint8_t HeaderZf0(const Header& header) { return header.data[3]; }
[[nodiscard]] inline std::uint8_t HeaderZf1(const Header& header) { return header.data[2]; }
[[nodiscard]] inline std::uint8_t HeaderZf2(const Header& header) { return header.data[1]; }

} // namespace zmodem
