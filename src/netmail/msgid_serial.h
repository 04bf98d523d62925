#pragma once

#include <cstdint>
#include <ctime>

// The file in the working directory that keeps the last MSGID serial given.
inline constexpr const char* kMsgidSerialFile = "tw.msgid";

// A MSGID serial no earlier message of this working directory had: the time in seconds, or one
// more than the last serial when that is not smaller (two messages in one second, a clock set
// back). The last serial is kept in kMsgidSerialFile, so a restart goes on from it; when that file
// cannot be used the serials are still unique within the run.
[[nodiscard]] std::uint32_t NextMsgidSerial(std::time_t now);
