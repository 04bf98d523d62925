#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "core/configuration.h"
#include "platform/line_cut.h"
#include "session/call_line.h"
#include "session/call_way.h"
#include "session/modem_options.h"

// The modem way: the protocol module and the port for the whole call, the modem initialised
// before the number is known, then dial, EMSI handshake, a ZModem batch out and one in.
class ModemWay : public CallWay {
public:
    ModemWay(const Settings& settings, std::string_view calledAddress,
             const std::atomic<bool>& abortFlag, const ModemOptions& options,
             const LineCut* lineCut);

    CallResult Prepare() override;
    CallResult Connect(std::string_view number) override;
    CallResult Handshake(RemoteDescription& remote) override;
    CallResult ExchangeFiles(RecordList<SendListEntry>& sendList) override;
    void HangUp() override;

private:
    // The shutdown's cut of the line, or -1 when the call cannot be cut.
    [[nodiscard]] int CutFd() const;
    // The result of a batch the module ended with moduleResult.
    [[nodiscard]] CallResult BatchResult(int moduleResult, CallResult failure) const;
    [[nodiscard]] CallResult NoZModemStart();
    [[nodiscard]] CallResult FailAfterHangUp(CallResult result, const char* box);

    const Settings& settings_;
    const Configuration& config_;
    std::string calledAddress_;
    const std::atomic<bool>& abort_;
    const ModemOptions& options_;
    const LineCut* lineCut_;
    std::unique_ptr<CallLine> line_;
    const char* boxAfterHangUp_ = nullptr;
};
