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
#include "platform/process_lock.h"
#include "session/binkp/binkp_way.h"
#include "session/binkp/tcp_link.h"
#include "session/modem_way.h"
#include "session/nodelist_phone.h"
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
};

std::vector<Outbound> CopyMailQueue()
{
    std::vector<Outbound> copies;
    std::scoped_lock hold(ProcessLock());
    MailQueueList& queue = MailQueue();
    for (MailQueuePacket* packet = queue.First(); packet != nullptr; packet = queue.Next(packet))
        copies.push_back({std::string(FieldText(packet->bossAddressString)),
                          std::string(packet->pktName), std::string(packet->reqName),
                          std::string(packet->filName)});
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

    CallResult Run();

private:
    CallResult RunWay(CallWay& way);
    CallResult Converse(CallWay& way);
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
    EmsiData remote_{};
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

CallResult Call::Run()
{
    if (!HasUsableDirectories(config_))
        return CallResult::SetupFailed;
    if (std::optional<std::string> number = FindBossNumber();
        number && binkp::IsInternetNumber(*number)) {
        BinkpWay internet(settings_, address_, abort_, options_.connectLimit, options_.binkpLimits);
        return RunWay(internet);
    }
    ModemWay modem(settings_, address_, abort_, options_);
    return RunWay(modem);
}

// The one path of every call: whatever ended it, the way hangs up here.
CallResult Call::RunWay(CallWay& way)
{
    CallResult result = Converse(way);
    way.HangUp();
    return result;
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
        LogAndShowStatus(address_ + " can't be called since it's phonenumber is unpublished");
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
    if (config_.optionDisplayEmsi != 0 && options_.displayEmsi)
        options_.displayEmsi(remote_);
    CollectFilesToSend();
    CallResult exchanged = way.ExchangeFiles(SendList());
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

// The boss's number for this try, else the nodelist's (empty when it has none). None when the
// nodelist cannot be used.
std::optional<std::string> Call::FindPhoneNumber()
{
    if (std::optional<std::string> number = FindBossNumber())
        return number;
    NodelistPhone listed = LookUpNodelistPhone(config_, address_);
    if (listed.lookup == NodelistLookup::Unusable)
        return std::nullopt;
    return listed.phone;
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
    for (std::size_t slot = 0; slot < kEmsiAkaSlots && remote_.akas[slot][0] != '\0'; ++slot)
        SetField(remote_.akas[slot], NormaliseRemoteAddress(FieldText(remote_.akas[slot])));
}

void Call::CollectFilesToSend()
{
    for (const Outbound& outbound : CopyMailQueue()) {
        for (std::size_t slot = 0; slot < kEmsiAkaSlots && remote_.akas[slot][0] != '\0'; ++slot) {
            if (!SameWrittenAddress(outbound.bossAddressString, FieldText(remote_.akas[slot])))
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
