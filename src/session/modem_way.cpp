#include "session/modem_way.h"

#include <string>
#include <utility>

#include "core/fixed_text.h"
#include "core/log.h"
#include "platform/clock.h"
#include "platform/line_cut.h"
#include "session/emsi_handshake.h"
#include "session/modem.h"
#include "session/transfer_driver.h"
#include "session/transfer_message.h"
#include "zmodem/zmodem.h"

namespace {

const char* DescribeDialOutcome(DialOutcome outcome)
{
    switch (outcome) {
    case DialOutcome::NoCarrier: return "No carrier";
    case DialOutcome::Busy: return "Busy";
    case DialOutcome::NoDialtone: return "No dialtone";
    case DialOutcome::NoResponse: return "No response";
    case DialOutcome::Connected:
    case DialOutcome::Unknown: break;
    }
    return "Unknown response";
}

RemoteDescription DescribeRemote(const EmsiData& data)
{
    RemoteDescription remote;
    for (const auto& aka : data.akas) {
        if (FieldText(aka).empty())
            break;
        remote.addresses.emplace_back(FieldText(aka));
    }
    auto text = [](const char(&field)[kEmsiFieldSize]) { return std::string(FieldText(field)); };
    remote.password = text(data.password);
    remote.linkCodes = text(data.linkCodes);
    remote.compatibilityCodes = text(data.compatibilityCodes);
    remote.mailerName = text(data.mailerName);
    remote.mailerVersion = text(data.mailerVersion);
    remote.mailerSerial = text(data.mailerSerial);
    remote.mailerProductCode = text(data.mailerProductCode);
    remote.system = text(data.identSystem);
    remote.location = text(data.identCity);
    remote.sysop = text(data.identSysop);
    remote.phone = text(data.identPhone);
    remote.baud = text(data.identBaud);
    remote.flags = text(data.identFlags);
    remote.time = text(data.trxTime);
    return remote;
}

} // namespace

ModemWay::ModemWay(const Settings& settings, std::string_view calledAddress,
                   const std::atomic<bool>& abortFlag, const ModemOptions& options,
                   const LineCut* lineCut)
    : settings_(settings)
    , config_(settings.configuration)
    , calledAddress_(calledAddress)
    , abort_(abortFlag)
    , options_(options)
    , lineCut_(lineCut)
{
}

CallResult ModemWay::Prepare()
{
    std::string failure;
    const std::string module =
        options_.protocolModule.empty() ? zmodem::kModuleFileName : options_.protocolModule;
    switch (CallLine::Open(config_, module, options_.portLockDirectory, line_, failure)) {
    case LineOpenResult::Opened: line_->Line().WatchCut(CutFd()); break;
    case LineOpenResult::NoProtocol:
        ShowError("Unable to initialise P.DLL");
        WriteLog("Unable to initialize P.DLL");
        return CallResult::SetupFailed;
    case LineOpenResult::PortUnusable:
        WriteLog("%s", failure.c_str());
        ShowError(failure);
        return CallResult::SetupFailed;
    }
    ShowStatusText("Initializing modem");
    if (InitModem(line_->Line(), config_, abort_))
        return CallResult::Success;
    ShowError("Unable to initialize modem");
    return CallResult::LineNotReady;
}

CallResult ModemWay::Connect(std::string_view number)
{
    DialOutcome outcome = DialNumber(line_->Line(), config_, number, abort_, options_.dialLimits);
    if (outcome == DialOutcome::Connected)
        return CallResult::Success;
    LogAndShowStatus(std::string("Modem response: ") + DescribeDialOutcome(outcome));
    return CallResult::NoConnection;
}

CallResult ModemWay::Handshake(RemoteDescription& remote)
{
    EmsiData data{};
    if (EmsiHandshake(line_->Line(), settings_, calledAddress_, abort_, data,
                      options_.handshakeLimit) == HandshakeResult::Success) {
        remote = DescribeRemote(data);
        return CallResult::Success;
    }
    return FailAfterHangUp(CallResult::HandshakeFailed,
                           "Unable to complete EMSI handhsake session");
}

// The remote starts each batch: first it receives what we send, then it sends.
CallResult ModemWay::ExchangeFiles(RecordList<SendListEntry>& sendList)
{
    TransferDriver transfer(config_, sendList, CutFd());
    const int portFd = line_->Line().OsHandle();
    if (!WaitForZModemStart(line_->Line(), options_.zmodemStartLimit))
        return NoZModemStart();
    SleepMilliseconds(1000);
    CallResult sent =
        BatchResult(transfer.SendFiles(line_->Protocol(), portFd), CallResult::SendFailed);
    if (sent != CallResult::Success)
        return sent;
    SleepMilliseconds(1000);
    if (!WaitForZModemStart(line_->Line(), options_.zmodemStartLimit))
        return NoZModemStart();
    return BatchResult(transfer.ReceiveFiles(line_->Protocol(), portFd), CallResult::ReceiveFailed);
}

int ModemWay::CutFd() const { return lineCut_ != nullptr ? lineCut_->WakeFd() : -1; }

// A wait the program's end cut short is no time-out of the remote.
CallResult ModemWay::NoZModemStart()
{
    if (IsLineCut(CutFd()))
        return CallResult::UserAbort;
    return FailAfterHangUp(CallResult::TransferNotStarted,
                           "Timeout while waiting for ZModem sequence");
}

CallResult ModemWay::BatchResult(int moduleResult, CallResult failure) const
{
    if (abort_.load())
        return CallResult::UserAbort;
    if (moduleResult == 0)
        return CallResult::Success;
    WriteLog("ZModem transfer failed, aborted");
    return failure;
}

// The box waits for the user; the line must not stay up meanwhile.
CallResult ModemWay::FailAfterHangUp(CallResult result, const char* box)
{
    boxAfterHangUp_ = box;
    return result;
}

// Closing the line ends the call; there is no separate modem command for it.
void ModemWay::HangUp()
{
    line_.reset();
    if (boxAfterHangUp_ != nullptr)
        ShowError(std::exchange(boxAfterHangUp_, nullptr));
}
