#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

#include "core/configuration.h"
#include "platform/serial_line.h"
#include "session/emsi_data.h"

enum class HandshakeResult : int {
    Success = 0,
    CarrierLost = 1, // also when the time limit ran out
    Corrupt = 3,     // the remote's packet was corrupt or not an EMSI packet
    Aborted = 4,
};

// A remote that keeps the carrier but never completes EMSI must not stop all polling: the
// handshake gives up after this long (the overall timer of the published EMSI protocol).
inline constexpr std::chrono::milliseconds kEmsiHandshakeLimit = std::chrono::seconds(60);

// The handshake's own waits; the fuzzer makes them instant.
struct EmsiWaits {
    std::chrono::milliseconds settleStep{100}; // between carriage returns until the remote sends
    std::chrono::milliseconds character{1000}; // for each character of a sequence
};

// The calling side of the EMSI handshake on a connected line. calledAddress selects the session
// password. Fills data with the remote's packet and keeps a copy for GetRemoteEmsiData. Poll
// thread.
[[nodiscard]] HandshakeResult
EmsiHandshake(SerialLine& line, const Settings& settings, std::string_view calledAddress,
              const std::atomic<bool>& abortFlag, EmsiData& data,
              std::chrono::milliseconds timeLimit = kEmsiHandshakeLimit,
              const EmsiWaits& waits = {});

// Keeps data as the remote data of the call in progress (a call made another way fills it too).
void KeepRemoteEmsiData(const EmsiData& data);
// Copies the remote data of the last successful handshake into data; gives 1.
[[nodiscard]] int GetRemoteEmsiData(EmsiData& data);
