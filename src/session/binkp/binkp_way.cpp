#include "session/binkp/binkp_way.h"

#include <algorithm>

#include "address/binkp_domain_name.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/transfer_status.h"
#include "platform/window_port.h"
#include "session/binkp/tcp_link.h"
#include "session/binkp/tls_channel.h"
#include "session/inbound_file.h"
#include "session/transfer_message.h"

namespace {

// Our addresses as EMSI presents them, the one known to the called boss first.
binkp::LocalSystem DescribeUs(const Settings& settings, std::string_view calledAddress)
{
    binkp::LocalSystem local;
    const Configuration& config = settings.configuration;
    local.system = FieldText(config.nodeName);
    local.sysop = FieldText(config.nodeUser);
    local.location = FieldText(config.nodeLocation);
    local.phone = config.nodePhone;
    local.partialFilesWait = HasPartialFiles(config.dirIncoming);
    for (const BossInfo& boss : settings.bossTable) {
        if (!boss.InUse())
            continue;
        std::string point(FieldText(boss.pointAddressString));
        if (SameWrittenAddress(FieldText(boss.bossAddressString), calledAddress)) {
            local.password = FieldText(boss.passwordSession);
            local.authentication = boss.authentication;
            local.addresses.insert(local.addresses.begin(), point);
        } else if (std::find(local.addresses.begin(), local.addresses.end(), point) ==
                   local.addresses.end()) {
            local.addresses.push_back(point);
        }
    }
    return local;
}

// What the Boss page accepts of the called boss's certificate; empty for a system not a boss.
std::string CertificatePin(const Settings& settings, std::string_view calledAddress)
{
    for (const BossInfo& boss : settings.bossTable) {
        if (boss.InUse() && SameWrittenAddress(FieldText(boss.bossAddressString), calledAddress))
            return std::string(FieldText(boss.certificatePin));
    }
    return {};
}

// The remote's greeting as the call driver describes every remote.
RemoteDescription DescribeRemote(const binkp::RemoteSystem& remote)
{
    RemoteDescription description;
    for (const std::string& address : remote.addresses) {
        if (address.empty())
            break;
        description.addresses.push_back(address);
    }
    description.system = remote.system;
    description.location = remote.location;
    description.sysop = remote.sysop;
    description.phone = remote.phone;
    description.flags = remote.nodeInfo;
    description.time = remote.time;
    // "binkd/1.1a-115/Linux binkp/1.1": the program, its version, the protocol.
    std::string_view version = remote.version;
    std::string_view program = version.substr(0, version.find(' '));
    std::string_view protocol =
        program.size() < version.size() ? version.substr(program.size() + 1) : "";
    std::size_t slash = program.find('/');
    description.mailerName = program.substr(0, slash);
    if (slash != std::string_view::npos)
        description.mailerVersion = program.substr(slash + 1);
    description.mailerSerial = protocol;
    return description;
}

} // namespace

BinkpWay::BinkpWay(const Settings& settings, std::string_view calledAddress,
                   const std::atomic<bool>& abortFlag, const binkp::CallLimits& limits)
    : settings_(settings)
    , calledAddress_(calledAddress)
    , abort_(abortFlag)
    , limits_(limits)
    , local_(DescribeUs(settings, calledAddress))
    , certificatePin_(CertificatePin(settings, calledAddress))
{
}

CallResult BinkpWay::Connect(std::string_view number)
{
    NetAddress called;
    if (!ParseUserAddress(calledAddress_, called)) {
        TransferMessage("Unusable FidoNet address %s", calledAddress_.c_str());
        return CallResult::NoConnection;
    }
    std::optional<binkp::InternetAddress> address = binkp::ParseInternetNumber(number);
    if (!address) {
        TransferMessage("Unusable internet address %.*s", static_cast<int>(number.size()),
                        number.data());
        return CallResult::NoConnection;
    }
    if (address->host.empty())
        address->host = BinkpDomainName(called);
    const auto deadline = std::chrono::steady_clock::now() + limits_.connect;
    UniqueFd socket;
    std::string failure;
    switch (binkp::ConnectTcp(*address, limits_.connect, abort_, socket, failure)) {
    case binkp::ConnectResult::Connected: break;
    case binkp::ConnectResult::Aborted: return CallResult::NoConnection;
    case binkp::ConnectResult::Refused:
    case binkp::ConnectResult::NotFound:
    case binkp::ConnectResult::TimedOut: return NoConnection(*address, failure);
    }
    std::unique_ptr<binkp::Channel> channel;
    if (!address->tls) {
        channel = std::make_unique<binkp::SocketChannel>(std::move(socket));
    } else {
        switch (binkp::StartTls(std::move(socket), address->host, certificatePin_, deadline, abort_,
                                channel, failure)) {
        case binkp::TlsResult::Connected: break;
        case binkp::TlsResult::Refused:
        case binkp::TlsResult::Aborted: return CallResult::NoConnection;
        case binkp::TlsResult::Failed: return NoConnection(*address, failure);
        }
    }
    session_.emplace(std::move(channel), local_, called, limits_.session, abort_,
                     settings_.configuration.optionDebugEmsi != 0);
    return CallResult::Success;
}

CallResult BinkpWay::NoConnection(const binkp::InternetAddress& address, const std::string& failure)
{
    std::string where = address.host;
    if (address.port)
        where += " port " + std::to_string(*address.port);
    TransferMessage("No connection to %s: %s", where.c_str(), failure.c_str());
    return CallResult::NoConnection;
}

CallResult BinkpWay::Handshake(RemoteDescription& remote)
{
    binkp::RemoteSystem system;
    switch (session_->Handshake(system)) {
    case binkp::HandshakeOutcome::Success: break;
    case binkp::HandshakeOutcome::Failed: return CallResult::HandshakeFailed;
    case binkp::HandshakeOutcome::PasswordRefused: return CallResult::PasswordRefused;
    case binkp::HandshakeOutcome::WrongSystem: return CallResult::WrongSystem;
    case binkp::HandshakeOutcome::Aborted: return CallResult::UserAbort;
    }
    remote = DescribeRemote(system);
    return CallResult::Success;
}

CallResult BinkpWay::ExchangeFiles(RecordList<SendListEntry>& sendList)
{
    switch (session_->Exchange(sendList, settings_.configuration.dirIncoming)) {
    case binkp::ExchangeOutcome::Success: return CallResult::Success;
    case binkp::ExchangeOutcome::SendFailed: return CallResult::SendFailed;
    case binkp::ExchangeOutcome::ReceiveFailed: return CallResult::ReceiveFailed;
    case binkp::ExchangeOutcome::Aborted: return CallResult::UserAbort;
    }
    return CallResult::ReceiveFailed; // not reached
}

void BinkpWay::HangUp()
{
    if (session_)
        session_->Close();
}
