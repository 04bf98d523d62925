#include "session/call_driver.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/net_address.h"
#include "core/poll_flags.h"
#include "core/send_list.h"
#include "core/transfer_status.h"
#include "netmail/mail_queue.h"
#include "nodelist/nodelist_search.h"
#include "platform/clock.h"
#include "platform/port_lock.h"
#include "platform/process_lock.h"
#include "platform/serial_line.h"
#include "platform/window_port.h"
#include "session/binkp/binkp_way.h"
#include "session/binkp/tcp_link.h"
#include "session/protocol_library.h"
#include "session/transfer_driver.h"

std::string ChoosePhoneNumber(std::string_view numbers, int tries)
{
    std::vector<std::string_view> choices;
    for (;;) {
        std::size_t bar = numbers.find('|');
        choices.push_back(numbers.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        numbers.remove_prefix(bar + 1);
    }
    auto count = static_cast<long>(choices.size());
    long index = ((static_cast<long>(tries) - 1) % count + count) % count;
    return std::string(choices[static_cast<std::size_t>(index)]);
}

namespace {

// The outbound files of one mail-queue record, copied out under the lock.
struct Outbound {
    std::string bossAddressString;
    std::string pktName;
    std::string reqName;
    std::string filName;
};

std::vector<Outbound> CopyMailQueue()
{
    std::vector<Outbound> copies;
    std::scoped_lock hold(ProcessLock());
    MailQueueList& queue = MailQueue();
    for (MailQueuePacket* packet = queue.First(); packet != nullptr; packet = queue.Next(packet))
        copies.push_back({std::string(FieldText(packet->bossAddressString)),
                          std::string(packet->pktName),
                          std::string(packet->reqName),
                          std::string(packet->filName)});
    return copies;
}

void ShowStatusLine(const std::string& text)
{
    UpdateTransferStatus([&](TransferStatus& status) { SetField(status.statusText, text); });
    Windows().Send(Window::StatusPage, WMP_STATUS_TEXT);
}

void LogAndShow(const std::string& text)
{
    WriteLog("%s", text.c_str());
    ShowStatusLine(text);
}

// Every call would find the same, so the log says it once (for each lock directory).
void ReportNoLockDirectory(const std::string& directory)
{
    static std::mutex mutex;
    static std::string reported;
    {
        std::scoped_lock hold(mutex);
        if (reported == directory)
            return;
        reported = directory;
    }
    WriteLog("Unable to create a lock file in %s, the port is kept from other programs by "
             "exclusive mode only",
             directory.c_str());
}

void AddToSendList(std::string_view path)
{
    SendListEntry entry{};
    entry.path = path;
    SendList().Add(entry);
}

class Call {
public:
    Call(std::string_view address, int tries, const CallOptions& options)
        : address_(address)
        , tries_(tries)
        , options_(options)
        , settings_(SettingsSnapshot())
        , config_(settings_.configuration)
        , abort_(options.abortFlag != nullptr ? *options.abortFlag : AbortFlag())
        , portLock_(options.portLockDirectory)
    {
    }

    CallResult Run();

private:
    CallResult RunWay(CallWay& way, const std::string& number);
    [[nodiscard]] bool OpenPort();
    void HangUp();
    CallResult HangUpWithError(CallResult result, const char* box);
    std::optional<std::string> FindBossNumber() const;
    std::optional<std::string> FindPhoneNumber();
    void LogRemoteSystem() const;
    void NormaliseAddresses();
    void CollectFilesToSend();
    [[nodiscard]] bool IsAborted() const { return abort_.load(); }

    std::string address_;
    int tries_;
    const CallOptions& options_;
    Settings settings_;
    const Configuration& config_;
    const std::atomic<bool>& abort_;
    ProtocolLibrary library_;
    PortLock portLock_; // released after the line is closed
    std::optional<SerialLine> line_;
    EmsiData remote_{};
};

// Locks the port for this call and opens it; false, logged and shown, when it cannot be used.
bool Call::OpenPort()
{
    const std::string& portSetting = config_.modemComportString;
    const std::string device = SerialDevicePath(portSetting);
    std::string text = "Unable to open " + SerialPortName(portSetting);
    pid_t holder = 0;
    // A setting that names no device has nothing to lock; opening it fails below.
    const PortLockResult locked =
        device.empty() ? PortLockResult::Locked : portLock_.Take(device, holder);
    if (locked == PortLockResult::InUse) {
        text += ", port in use";
        if (holder != 0)
            text += " by process " + std::to_string(holder);
        text += " (" + portLock_.Path() + ")";
    } else {
        if (locked == PortLockResult::NoLockDirectory)
            ReportNoLockDirectory(options_.portLockDirectory);
        line_ = SerialLine::Open(device, config_.modemBaudrate);
        if (line_)
            return true;
    }
    portLock_.Release();
    WriteLog("%s", text.c_str());
    ShowError(text);
    return false;
}

// Closing the line ends the call; there is no separate modem command for it.
void Call::HangUp()
{
    if (line_)
        line_->Close();
    portLock_.Release();
    library_.Unload();
}

CallResult Call::HangUpWithError(CallResult result, const char* box)
{
    HangUp();
    ShowError(box);
    return result;
}

// A call that could not store what it receives would make the remote believe it delivered.
bool HasUsableDirectories(const Configuration& config)
{
    for (const std::string* directory : {&config.dirIncoming, &config.dirTemp}) {
        const std::string path = directory->empty() ? "." : *directory;
        struct stat status;
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            ::access(path.c_str(), W_OK | X_OK) == 0)
            continue;
        std::string text = "Directory " + path + " does not exist or cannot be written, no call";
        WriteLog("%s", text.c_str());
        ShowError(text);
        return false;
    }
    return true;
}

CallResult Call::Run()
{
    if (!HasUsableDirectories(config_))
        return CallResult::SetupFailed;
    if (std::optional<std::string> number = FindBossNumber();
        number && binkp::IsInternetNumber(*number)) {
        BinkpWay internet(settings_, address_, abort_, options_.connectLimit,
                          options_.binkpLimits);
        return RunWay(internet, *number);
    }
    if (!library_.Load(options_.protocolModule)) {
        ShowError("Unable to initialise P.DLL");
        WriteLog("Unable to initialize P.DLL");
        return CallResult::SetupFailed;
    }
    if (!OpenPort()) {
        library_.Unload();
        return CallResult::SetupFailed;
    }
    const int portFd = line_->OsHandle();
    const int cutFd = options_.lineCut != nullptr ? options_.lineCut->WakeFd() : -1;
    line_->WatchCut(cutFd);
    ShowStatusLine("Initializing modem");
    if (!InitModem(*line_, config_, abort_)) {
        ShowError("Unable to initialize modem");
        HangUp();
        return CallResult::ModemInitFailed;
    }
    std::optional<std::string> phone = FindPhoneNumber();
    if (!phone) {
        ShowWarning("Unable to access nodelists");
        HangUp();
        return CallResult::NoConnection;
    }
    if (phone->empty()) {
        LogAndShow(address_ + " can't be called since it's phonenumber is unpublished");
        HangUp();
        return CallResult::NoConnection;
    }
    LogAndShow("Calling " + address_ + " (" + *phone + ")");
    DialOutcome outcome = DialNumber(*line_, config_, *phone, abort_, options_.dialLimits);
    if (outcome != DialOutcome::Connected) {
        const char* answer = "Unknown response";
        switch (outcome) {
        case DialOutcome::NoCarrier: answer = "No carrier"; break;
        case DialOutcome::Busy: answer = "Busy"; break;
        case DialOutcome::NoDialtone: answer = "No dialtone"; break;
        case DialOutcome::NoResponse: answer = "No response"; break;
        case DialOutcome::Connected:
        case DialOutcome::Unknown: break;
        }
        LogAndShow(std::string("Modem response: ") + answer);
        HangUp();
        return CallResult::NoConnection;
    }
    LogAndShow("Connected to remote system");
    if (IsAborted()) {
        HangUp();
        return CallResult::UserAbort;
    }
    if (EmsiHandshake(*line_, settings_, address_, abort_, remote_, options_.handshakeLimit) !=
        HandshakeResult::Success)
        return HangUpWithError(CallResult::HandshakeFailed,
                               "Unable to complete EMSI handhsake session");
    LogRemoteSystem();
    NormaliseAddresses();
    if (config_.optionDisplayEmsi != 0 && options_.displayEmsi)
        options_.displayEmsi(remote_);
    CollectFilesToSend();

    TransferDriver transfer(config_, SendList(), cutFd);
    if (!WaitForZModemStart(*line_, options_.zmodemStartLimit))
        return HangUpWithError(CallResult::ZModemTimeout,
                               "Timeout while waiting for ZModem sequence");
    SleepMilliseconds(1000);
    int sent = transfer.SendFiles(library_, portFd);
    if (IsAborted()) {
        WriteLog("Stopped on request of the user");
        HangUp();
        return CallResult::UserAbort;
    }
    if (sent != 0) {
        WriteLog("ZModem transfer failed, aborted");
        HangUp();
        return CallResult::SendFailed;
    }
    SleepMilliseconds(1000);
    if (!WaitForZModemStart(*line_, options_.zmodemStartLimit))
        return HangUpWithError(CallResult::ZModemTimeout,
                               "Timeout while waiting for ZModem sequence");
    int received = transfer.ReceiveFiles(library_, portFd);
    if (IsAborted()) {
        WriteLog("Stopped on request of the user");
        HangUp();
        return CallResult::UserAbort;
    }
    if (received != 0) {
        WriteLog("ZModem transfer failed, aborted");
        HangUp();
        return CallResult::ReceiveFailed;
    }
    HangUp();
    return CallResult::Success;
}

// Everything after the number was chosen; the way knows how to connect and move the files.
CallResult Call::RunWay(CallWay& way, const std::string& number)
{
    LogAndShow("Calling " + address_ + " (" + number + ")");
    if (CallResult connected = way.Connect(number); connected != CallResult::Success)
        return connected;
    LogAndShow("Connected to remote system");
    CallResult result = IsAborted() ? CallResult::UserAbort : way.Handshake(remote_);
    if (result == CallResult::Success) {
        LogRemoteSystem();
        NormaliseAddresses();
        if (config_.optionDisplayEmsi != 0 && options_.displayEmsi)
            options_.displayEmsi(remote_);
        CollectFilesToSend();
        result = way.ExchangeFiles(SendList());
        if (result == CallResult::UserAbort)
            WriteLog("Stopped on request of the user");
    }
    way.HangUp();
    return result;
}

// The number of the boss with this address for this try; none when the address is no boss's.
std::optional<std::string> Call::FindBossNumber() const
{
    for (const BossInfo& boss : settings_.bossTable) {
        if (SameText(FieldText(boss.bossAddressString), address_))
            return ChoosePhoneNumber(boss.bossPhone, tries_);
    }
    return std::nullopt;
}

// The boss's number for this try, else the nodelist's (empty when it has none). None when the
// nodelist cannot be used.
std::optional<std::string> Call::FindPhoneNumber()
{
    if (std::optional<std::string> number = FindBossNumber())
        return number;
    NodelistSearch search;
    SearchResult opened = OpenNodelistSearch(search, address_, config_.nodeIndexPath,
                                             config_.nodeDataPath, SearchMode::ByAddress);
    if (opened != SearchResult::Found && opened != SearchResult::NoMatch)
        return std::nullopt;
    NodelistEntry entry;
    std::string phone;
    if (NodelistSearchNext(search, entry) == SearchResult::Found)
        phone = entry.phone;
    CloseNodelistSearch(search);
    return phone;
}

void Call::LogRemoteSystem() const
{
    std::string line = "Addresses           : " + std::string(FieldText(remote_.akas[0]));
    for (std::size_t slot = 1; slot < kEmsiAkaSlots; ++slot) {
        std::string_view aka = FieldText(remote_.akas[slot]);
        if (aka.empty())
            continue;
        if (line.size() + 2 + aka.size() > 80) {
            WriteLog("%s", line.c_str());
            line = "                    : " + std::string(aka);
        } else {
            line += ", " + std::string(aka);
        }
    }
    WriteLog("%s", line.c_str());
    auto text = [](const char(&field)[kEmsiFieldSize]) { return std::string(FieldText(field)); };
    WriteLog("System information  : %s, %s", text(remote_.identSystem).c_str(),
             text(remote_.identCity).c_str());
    WriteLog("Operator            : %s", text(remote_.identSysop).c_str());
    WriteLog("Using               : %s %s, %s (%s)", text(remote_.mailerName).c_str(),
             text(remote_.mailerVersion).c_str(), text(remote_.mailerSerial).c_str(),
             text(remote_.mailerProductCode).c_str());
    WriteLog("Phone/Line          : %s, %s,%s,%s", text(remote_.identPhone).c_str(),
             text(remote_.identBaud).c_str(), text(remote_.identFlags).c_str(),
             text(remote_.linkCodes).c_str());
    WriteLog("Tranx               : %s", text(remote_.trxTime).c_str());
}

// 2:280/1@fidonet becomes 2:280/1.0, as the mail queue writes its addresses.
void Call::NormaliseAddresses()
{
    for (std::size_t slot = 0; slot < kEmsiAkaSlots && remote_.akas[slot][0] != '\0'; ++slot) {
        std::string aka(FieldText(remote_.akas[slot]));
        aka = aka.substr(0, aka.find('@'));
        if (aka.find('.') == std::string::npos)
            aka += ".0";
        SetField(remote_.akas[slot], aka);
    }
}

void Call::CollectFilesToSend()
{
    for (const Outbound& outbound : CopyMailQueue()) {
        for (std::size_t slot = 0; slot < kEmsiAkaSlots && remote_.akas[slot][0] != '\0'; ++slot) {
            if (!SameText(outbound.bossAddressString, FieldText(remote_.akas[slot])))
                continue;
            WriteLog("Sending mail to %s", outbound.bossAddressString.c_str());
            AddToSendList(outbound.pktName);
            if (std::ifstream request(outbound.reqName, std::ios::binary); !request) {
                WriteLog("Unable to open %s", outbound.reqName.c_str());
            } else if (request.peek() != std::ifstream::traits_type::eof()) {
                AddToSendList(outbound.reqName);
            }
            std::ifstream fileList(outbound.filName);
            if (!fileList) {
                WriteLog("Unable to open %s", outbound.filName.c_str());
                continue; // compared with the next address, as it always was
            }
            std::string word;
            while (fileList >> word)
                AddToSendList(word);
            break;
        }
    }
}

} // namespace

CallResult CallSystem(std::string_view address, int tries, const CallOptions& options)
{
    Call call(address, tries, options);
    return call.Run();
}
