#pragma once

#include <cstdint>
#include <span>

namespace zmodem {

// CRC-16/XMODEM (polynomial 0x1021, no reflection), as ZModem uses it; start with 0.
[[nodiscard]] std::uint16_t UpdateCrc16(std::uint16_t crc, std::span<const std::uint8_t> data);

// The reflected CRC-32 of Ethernet and zip; start with 0xFFFFFFFF and invert the result.
[[nodiscard]] std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> data);

} // namespace zmodem
