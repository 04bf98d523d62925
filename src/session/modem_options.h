#pragma once

#include <chrono>
#include <string>

#include "platform/port_lock.h"

// A modem that never answers must not stop all polling: the dial waits this long for the first
// character of its answer, then gives NoResponse.
inline constexpr std::chrono::milliseconds kFirstAnswerLimit = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kAnswerLineLimit = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kZModemStartLimit = std::chrono::seconds(60);
// A remote that keeps the carrier but never completes EMSI must not stop all polling: the
// handshake gives up after this long (the overall timer of the published EMSI protocol).
inline constexpr std::chrono::milliseconds kEmsiHandshakeLimit = std::chrono::seconds(60);

struct DialLimits {
    std::chrono::milliseconds firstAnswer = kFirstAnswerLimit;
    std::chrono::milliseconds answerLine = kAnswerLineLimit;
};

// What a modem call may be given besides the settings; the defaults are the program's.
struct ModemOptions {
    std::string protocolModule; // empty: the program's own ZModem module
    DialLimits dialLimits;
    std::chrono::milliseconds handshakeLimit = kEmsiHandshakeLimit;
    std::chrono::milliseconds zmodemStartLimit = kZModemStartLimit;
    std::string portLockDirectory = kPortLockDirectory;
};
