#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/port_lock.h"
#include "session/emsi_data.h"
#include "session/emsi_handshake.h"
#include "session/modem.h"
#include "zmodem/zmodem.h"

// The outcome of one call. The numbers are fixed: the poll thread and the log know them.
enum class CallResult : int {
    Success = 0,         // both transfers done
    SendFailed = 1,      // the send batch failed
    ReceiveFailed = 2,   // the receive batch failed after the send batch succeeded
    ZModemTimeout = 3,   // the remote did not start ZModem in time
    ModemInitFailed = 4, // the modem could not be initialised
    NoConnection = 5,    // no number, no usable nodelist, or the dial failed
    SetupFailed = 6,     // the protocol module or the port cannot be used
    HandshakeFailed = 7, // the EMSI handshake failed
    UserAbort = 8,       // stopped by the user after the connection was made
};

// What a call may be given besides the settings; the defaults are the program's.
struct CallOptions {
    std::string protocolModule = zmodem::kModuleFileName;
    DialLimits dialLimits;
    std::chrono::milliseconds handshakeLimit = kEmsiHandshakeLimit;
    std::chrono::milliseconds zmodemStartLimit = kZModemStartLimit;
    const std::atomic<bool>* abortFlag = nullptr; // none: the poll thread's abort flag
    std::string portLockDirectory = kPortLockDirectory;
    // Shows the remote's handshake data when optionDisplayEmsi is set; returns at once.
    std::function<void(const EmsiData&)> displayEmsi;
};

// One complete call to address on the poll thread: dial (the number chosen by tries, counted from
// 1, among the boss's numbers, else the nodelist's), EMSI handshake, send the files queued for
// the remote's addresses into SendList and then receive the remote's files into dirIncoming.
[[nodiscard]] CallResult CallSystem(std::string_view address, int tries,
                                    const CallOptions& options = {});

// The number to dial for tries among numbers separated by "|".
[[nodiscard]] std::string ChoosePhoneNumber(std::string_view numbers, int tries);
