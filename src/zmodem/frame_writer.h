#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol.h"

namespace zmodem {

// Which bytes are sent as ZDLE sequences: always ZDLE, DLE, XON and XOFF with and without the
// high bit; every control character as well when the other side asked for it.
using EscapeTable = std::array<bool, 256>;

[[nodiscard]] EscapeTable MakeEscapeTable(bool escapeControl);

// Each function appends the encoded frame to out.
void AppendHexHeader(std::vector<std::uint8_t>& out, const Header& header);
void AppendBinaryHeader(std::vector<std::uint8_t>& out, const Header& header, CrcKind crc,
                        const EscapeTable& escape);
void AppendSubpacket(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data,
                     FrameEnd end, CrcKind crc, const EscapeTable& escape);

} // namespace zmodem
