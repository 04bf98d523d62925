#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "core/configuration.h"
#include "session/binkp/binkp_options.h"
#include "session/binkp/session.h"
#include "session/binkp/tcp_link.h"
#include "session/call_way.h"

// The internet way: a TCP connection, TLS over it for binkps, and a binkp session as the caller.
class BinkpWay : public CallWay {
public:
    BinkpWay(const Settings& settings, std::string_view calledAddress,
             const std::atomic<bool>& abortFlag, const binkp::CallLimits& limits);

    CallResult Connect(std::string_view number) override;
    CallResult Handshake(RemoteDescription& remote) override;
    CallResult ExchangeFiles(RecordList<SendListEntry>& sendList) override;
    void HangUp() override;

private:
    static CallResult NoConnection(const binkp::InternetAddress& address,
                                   const std::string& failure);

    const Settings& settings_;
    std::string calledAddress_;
    const std::atomic<bool>& abort_;
    binkp::CallLimits limits_;
    binkp::LocalSystem local_;
    std::string certificatePin_;
    std::optional<binkp::Session> session_;
};
