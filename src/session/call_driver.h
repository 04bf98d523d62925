#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/line_cut.h"
#include "platform/port_lock.h"
#include "session/binkp/binkp_way.h"
#include "session/binkp/session.h"
#include "session/call_result.h"
#include "session/emsi_data.h"
#include "session/emsi_handshake.h"
#include "session/modem.h"
#include "zmodem/zmodem.h"

// What a call may be given besides the settings; the defaults are the program's.
struct CallOptions {
    std::string protocolModule = zmodem::kModuleFileName;
    DialLimits dialLimits;
    std::chrono::milliseconds handshakeLimit = kEmsiHandshakeLimit;
    std::chrono::milliseconds zmodemStartLimit = kZModemStartLimit;
    std::chrono::milliseconds connectLimit = kConnectLimit; // internet calls
    binkp::SessionLimits binkpLimits;
    const std::atomic<bool>* abortFlag = nullptr; // none: the poll thread's abort flag
    const LineCut* lineCut = nullptr; // when cut, the line's waits end at once and the call ends
    std::string portLockDirectory = kPortLockDirectory;
    // Shows the remote's handshake data when optionDisplayEmsi is set; returns at once.
    std::function<void(const EmsiData&)> displayEmsi;
};

// One complete call to address on the poll thread: dial (the number chosen by tries, counted from
// 1, among the boss's numbers, else the nodelist's), EMSI handshake, send the files queued for
// the remote's addresses into SendList and then receive the remote's files into dirIncoming. A
// boss's number written "binkp:HOST[:PORT]" is called over the internet with binkp instead, both
// directions at once.
[[nodiscard]] CallResult CallSystem(std::string_view address, int tries,
                                    const CallOptions& options = {});

// The number to dial for tries among numbers separated by "|".
[[nodiscard]] std::string ChoosePhoneNumber(std::string_view numbers, int tries);
