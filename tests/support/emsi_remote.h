#pragma once

#include <string>
#include <string_view>

#include "remote_line.h"

// The fixed sequences as a remote sends them.
inline constexpr const char* kEmsiReq = "**EMSI_REQA77E\r";
inline constexpr const char* kEmsiAck = "**EMSI_ACKA490\r";
inline constexpr const char* kEmsiNak = "**EMSI_NAKEEC3\r";
inline constexpr const char* kEmsiInq = "**EMSI_INQC816\r";

// A complete EMSI_DAT frame around data; with badCrc its CRC is off by one. Computed here bit by
// bit, independently of the program's table.
[[nodiscard]] std::string EmsiDatFrame(std::string_view data, bool badCrc = false);

// The data text of a boss 2:280/1 as a typical answering mailer presents it.
[[nodiscard]] std::string BossEmsiData(std::string_view password = "");

// The answering side of a plain handshake: awaits the caller's INQ, asks for its packet, takes
// it, acknowledges it and sends data. False when the caller did not play along in time.
bool AnswerEmsi(RemoteLine& line, std::string_view data);

// A ZModem hex header as a receiver (ZRINIT) or sender (ZRQINIT) starts with.
inline constexpr const char* kZrinitHeader = "**\x18"
                                             "B0100000023be50\r\x8a\x11";
inline constexpr const char* kZrqinitHeader = "**\x18"
                                              "B00000000000000\r\x8a\x11";
