#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/configuration.h"
#include "session/binkp/session.h"
#include "session/call_way.h"

// Resolution and connect together may take this long.
inline constexpr std::chrono::milliseconds kConnectLimit = std::chrono::seconds(30);

// The internet way: a TCP connection and a binkp session as the caller.
class BinkpWay : public CallWay {
public:
    BinkpWay(const Settings& settings, std::string_view calledAddress,
             const std::atomic<bool>& abortFlag, std::chrono::milliseconds connectLimit,
             const binkp::SessionLimits& limits);

    CallResult Connect(std::string_view number) override;
    CallResult Handshake(EmsiData& remote) override;
    CallResult ExchangeFiles(RecordList<SendListEntry>& sendList) override;
    void HangUp() override;

private:
    const Settings& settings_;
    std::string calledAddress_;
    const std::atomic<bool>& abort_;
    std::chrono::milliseconds connectLimit_;
    binkp::SessionLimits limits_;
    binkp::LocalSystem local_;
    std::optional<binkp::Session> session_;
};
