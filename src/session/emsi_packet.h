#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/configuration.h"
#include "platform/serial_line.h"
#include "session/emsi_data.h"

// A packet is held in 2048 bytes: "EMSI_DAT", four length characters, the data and a terminator.
// A received packet that announces more data is refused, so a remote cannot make us keep more.
inline constexpr std::size_t kEmsiBufferSize = 2048;
inline constexpr std::size_t kEmsiMaxDataLength = kEmsiBufferSize - 13;

// CRC-16/XMODEM of text.
[[nodiscard]] std::uint16_t EmsiCrc16(std::string_view text);

// The program's complete packet: "**EMSI_DAT", length, data, CRC and CR. The session password is
// that of the boss whose address is calledAddress.
[[nodiscard]] std::string BuildEmsiDat(std::string_view calledAddress, const Settings& settings);

// False when the line could not take it (the carrier is gone).
[[nodiscard]] bool SendEmsiDat(SerialLine& line, std::string_view packet);

enum class EmsiDatResult : int {
    Received = 0,
    CarrierLost = 1,
    TimedOut = 2, // the handshake's time ran out while the packet came in
    Corrupt = 3,  // the CRC did not match, or the length is more than the buffer holds
};

// Reads the remote's packet once "**EMSI_DAT" has been recognised. packet receives "EMSI_DAT", the
// four length characters and the data (the CRC is checked, not kept). Gives up at deadline.
[[nodiscard]] EmsiDatResult GetEmsiDat(SerialLine& line, bool checkCrc,
                                       std::chrono::steady_clock::time_point deadline,
                                       std::string& packet);

enum class EmsiParseResult : int { Parsed = 0, NotEmsi = 1 };

// Parses a packet as GetEmsiDat leaves it. Every field is cut to what its record field holds.
[[nodiscard]] EmsiParseResult ParseEmsiDat(std::string_view packet, EmsiData& data);
