#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

#include "core/configuration.h"
#include "platform/serial_line.h"
#include "session/emsi_data.h"
#include "session/modem_options.h"

enum class HandshakeResult : int {
    Success = 0,
    CarrierLost = 1, // also when the time limit ran out
    Corrupt = 3,     // the remote's packet was corrupt or not an EMSI packet
    Aborted = 4,
};

// The handshake's own waits; the fuzzer makes them instant.
struct EmsiWaits {
    std::chrono::milliseconds settleStep{100}; // between carriage returns until the remote sends
    std::chrono::milliseconds character{1000}; // for each character of a sequence
};

// The calling side of the EMSI handshake on a connected line. calledAddress selects the session
// password. Fills data with the remote's packet. Poll thread.
[[nodiscard]] HandshakeResult
EmsiHandshake(SerialLine& line, const Settings& settings, std::string_view calledAddress,
              const std::atomic<bool>& abortFlag, EmsiData& data,
              std::chrono::milliseconds timeLimit = kEmsiHandshakeLimit,
              const EmsiWaits& waits = {});
