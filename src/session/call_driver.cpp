#include "session/call_driver.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "address/net_address.h"
#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/poll_flags.h"
#include "core/send_list.h"
#include "netmail/mail_queue.h"
#include "outbound/outbound_root.h"
#include "outbound/system_outbound.h"
#include "platform/process_lock.h"
#include "session/binkp/binkp_way.h"
#include "session/binkp/tcp_link.h"
#include "session/modem_way.h"
#include "session/nodelist_way.h"
#include "session/printable_text.h"
#include "session/transfer_message.h"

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
    bool held = false;
};

std::vector<Outbound> CopyMailQueue()
{
    std::vector<Outbound> copies;
    std::scoped_lock hold(ProcessLock());
    for (const MailQueuePacket& packet : MailQueue())
        copies.push_back({std::string(FieldText(packet.bossAddressString)), packet.pktName,
                          packet.reqName, packet.filName, packet.held});
    return copies;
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
    {
    }

    CallEnd Run();

private:
    CallEnd RunWay(CallWay& way);
    CallResult Converse(CallWay& way);
    std::optional<std::string> FindBossNumber() const;
    std::optional<std::string> FindPhoneNumber() const;
    void LogRemoteSystem() const;
    void NormaliseAddresses();
    void CollectFilesToSend();
    void CollectOutboundFiles();
    void SettleOutboundFiles(CallResult exchanged);
    [[nodiscard]] bool IsAborted() const { return abort_.load(); }

    std::string address_;
    int tries_;
    const CallOptions& options_;
    Settings settings_;
    const Configuration& config_;
    const std::atomic<bool>& abort_;
    std::optional<std::string> bossNumber_; // none: the address is no boss's
    NodelistWayChoice nodelistWay_;         // for an address that is no boss's
    RemoteDescription remote_;
    std::vector<SystemOutbound> outbound_;
};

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

CallEnd Call::Run()
{
    if (!HasUsableDirectories(config_))
        return {CallResult::SetupFailed, {}};
    bossNumber_ = FindBossNumber();
    if (!bossNumber_)
        nodelistWay_ = ChooseNodelistWay(config_, address_);
    const bool overInternet = bossNumber_ ? binkp::IsInternetNumber(*bossNumber_)
                                          : nodelistWay_.way && nodelistWay_.way->internet;
    if (overInternet) {
        BinkpWay internet(settings_, address_, abort_, options_.internet);
        return RunWay(internet);
    }
    ModemWay modem(settings_, address_, abort_, options_.modem, options_.lineCut);
    return RunWay(modem);
}

// The one path of every call: whatever ended it, the way hangs up here.
CallEnd Call::RunWay(CallWay& way)
{
    CallResult result = Converse(way);
    way.HangUp();
    return {result, remote_.addresses};
}

CallResult Call::Converse(CallWay& way)
{
    if (CallResult prepared = way.Prepare(); prepared != CallResult::Success)
        return prepared;
    std::optional<std::string> number = FindPhoneNumber();
    if (!number) {
        ShowWarning("Unable to access nodelists");
        return CallResult::NoConnection;
    }
    if (number->empty()) {
        LogAndShowStatus(bossNumber_
                             ? address_ + " can't be called since it's phonenumber is unpublished"
                             : nodelistWay_.reasonNotToCall);
        return CallResult::NoConnection;
    }
    LogAndShowStatus("Calling " + address_ + " (" + *number + ")");
    if (CallResult connected = way.Connect(*number); connected != CallResult::Success)
        return connected;
    LogAndShowStatus("Connected to remote system");
    if (IsAborted())
        return CallResult::UserAbort;
    if (CallResult greeted = way.Handshake(remote_); greeted != CallResult::Success)
        return greeted;
    LogRemoteSystem();
    NormaliseAddresses();
    if (config_.optionDisplayEmsi != 0 && options_.showRemote)
        options_.showRemote(remote_);
    CollectFilesToSend();
    CollectOutboundFiles();
    CallResult exchanged = way.ExchangeFiles(SendList());
    SettleOutboundFiles(exchanged);
    if (exchanged == CallResult::UserAbort)
        WriteLog("Stopped on request of the user");
    return exchanged;
}

// The number of the boss with this address for this try; none when the address is no boss's.
std::optional<std::string> Call::FindBossNumber() const
{
    for (const BossInfo& boss : settings_.bossTable) {
        if (SameWrittenAddress(FieldText(boss.bossAddressString), address_))
            return ChoosePhoneNumber(boss.bossPhone, tries_);
    }
    return std::nullopt;
}

// The boss's number for this try, else the way chosen from the nodelist (empty when there is
// none). None when the nodelist cannot be used.
std::optional<std::string> Call::FindPhoneNumber() const
{
    if (bossNumber_)
        return bossNumber_;
    if (nodelistWay_.lookup == NodelistLookup::Unusable)
        return std::nullopt;
    if (!nodelistWay_.way)
        return std::string();
    WriteLog("%s", nodelistWay_.way->why.c_str());
    return nodelistWay_.way->number;
}

void Call::LogRemoteSystem() const
{
    // The remote's words may hold anything: they reach the log printable.
    std::vector<std::string> addresses;
    for (const std::string& address : remote_.addresses)
        addresses.push_back(Printable(address));
    std::string line = "Addresses           : " + (addresses.empty() ? "" : addresses.front());
    for (std::size_t i = 1; i < addresses.size(); ++i) {
        if (line.size() + 2 + addresses[i].size() > 80) {
            WriteLog("%s", line.c_str());
            line = "                    : " + addresses[i];
        } else {
            line += ", " + addresses[i];
        }
    }
    WriteLog("%s", line.c_str());
    const RemoteDescription& r = remote_;
    WriteLog("System information  : %s, %s", Printable(r.system).c_str(),
             Printable(r.location).c_str());
    WriteLog("Operator            : %s", Printable(r.sysop).c_str());
    WriteLog("Using               : %s %s, %s (%s)", Printable(r.mailerName).c_str(),
             Printable(r.mailerVersion).c_str(), Printable(r.mailerSerial).c_str(),
             Printable(r.mailerProductCode).c_str());
    WriteLog("Phone/Line          : %s, %s,%s,%s", Printable(r.phone).c_str(),
             Printable(r.baud).c_str(), Printable(r.flags).c_str(), Printable(r.linkCodes).c_str());
    WriteLog("Tranx               : %s", Printable(r.time).c_str());
}

// 2:280/1@fidonet becomes 2:280/1.0, as the mail queue writes its addresses.
void Call::NormaliseAddresses()
{
    for (std::string& address : remote_.addresses)
        address = NormaliseRemoteAddress(address);
}

void Call::CollectFilesToSend()
{
    for (const Outbound& outbound : CopyMailQueue()) {
        for (const std::string& address : remote_.addresses) {
            if (!SameWrittenAddress(outbound.bossAddressString, address))
                continue;
            if (outbound.held) {
                WriteLog("Mail for %s is held, not sent", outbound.bossAddressString.c_str());
                break;
            }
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
                continue; // the record stays open for the remote's next address
            }
            std::string word;
            while (fileList >> word)
                AddToSendList(word);
            break;
        }
    }
}

// The tosser's files for the remote's addresses go after our own mail.
void Call::CollectOutboundFiles()
{
    std::optional<BsoRoot> root = OutboundRoot(settings_);
    if (!root)
        return;
    for (const std::string& presented : remote_.addresses) {
        NetAddress address;
        if (!ParseNetAddress(presented, address))
            continue;
        SystemOutbound& system = outbound_.emplace_back();
        if (system.Open(*root, address, config_.dirTemp.empty() ? "./" : config_.dirTemp) !=
                SystemOutbound::Opened::Ready ||
            system.FilesToSend().empty())
            continue;
        WriteLog("Sending outbound mail to %s", FormatNetAddress(address).c_str());
        for (const std::string& path : system.FilesToSend())
            AddToSendList(path);
    }
}

void Call::SettleOutboundFiles(CallResult exchanged)
{
    for (SystemOutbound& system : outbound_)
        system.Settle([](std::string_view path) { return WasSent(SendList(), path); },
                      exchanged == CallResult::Success);
    outbound_.clear();
}

} // namespace

CallEnd CallSystem(std::string_view address, int tries, const CallOptions& options)
{
    Call call(address, tries, options);
    return call.Run();
}
