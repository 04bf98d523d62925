#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "session/binkp/binkp_options.h"
#include "session/call_result.h"
#include "session/modem_options.h"
#include "session/remote_description.h"

class LineCut;

// What a call may be given besides the settings; the defaults are the program's.
struct CallOptions {
    ModemOptions modem;
    binkp::CallLimits internet;
    const std::atomic<bool>* abortFlag = nullptr; // none: the poll thread's abort flag
    const LineCut* lineCut = nullptr; // when cut, the line's waits end at once and the call ends
    // Shows the remote when optionDisplayEmsi is set, its addresses as the queues write them;
    // returns at once.
    std::function<void(const RemoteDescription&)> showRemote;
};

// One complete call to address on the poll thread: dial (the number chosen by tries, counted from
// 1, among the boss's numbers, else the nodelist's), EMSI handshake, send the files queued for
// the remote's addresses into SendList and then receive the remote's files into dirIncoming. A
// boss's number written "binkp:HOST[:PORT]" is called over the internet with binkp instead, both
// directions at once; any other system by binkp or modem as optionCallOrder chooses from its
// nodelist entry.
[[nodiscard]] CallEnd CallSystem(std::string_view address, int tries,
                                 const CallOptions& options = {});

// The number to dial for tries among numbers separated by "|".
[[nodiscard]] std::string ChoosePhoneNumber(std::string_view numbers, int tries);
