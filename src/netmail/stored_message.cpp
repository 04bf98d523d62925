#include "netmail/stored_message.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/little_endian.h"
#include "platform/number_text.h"
#include "platform/unique_fd.h"

namespace {

template <std::size_t N>
void DecodeText(char (&field)[N], std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::memcpy(field, bytes.data() + offset, N);
}

template <std::size_t N>
void EncodeText(std::span<std::uint8_t> bytes, std::size_t offset, const char (&field)[N])
{
    std::memcpy(bytes.data() + offset, field, N);
}

// Reads up to size bytes; false on an error or when the file ends first.
bool ReadExactly(int fd, char* buffer, std::size_t size)
{
    while (size > 0) {
        ssize_t got = ::read(fd, buffer, size);
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool TakeChar(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

bool StartsWith(std::string_view text, std::string_view keyword)
{
    return text.substr(0, keyword.size()) == keyword;
}

struct KludgeState {
    std::uint16_t origZone = 0;
    std::uint16_t destZone = 0;
    std::uint16_t origPoint = 0;
    std::uint16_t destPoint = 0;
    AttachAction action = AttachAction::Keep;
};

void ApplyIntl(std::string_view rest, KludgeState& state)
{
    std::uint16_t destZone, destNet, destNode, origZone, origNet, origNode;
    if (ScanNumber(rest, destZone) && TakeChar(rest, ':') && ScanNumber(rest, destNet) &&
        TakeChar(rest, '/') && ScanNumber(rest, destNode) && ScanNumber(rest, origZone) &&
        TakeChar(rest, ':') && ScanNumber(rest, origNet) && TakeChar(rest, '/') &&
        ScanNumber(rest, origNode)) {
        state.destZone = destZone;
        state.origZone = origZone;
    }
}

void ApplyMsgId(std::string_view rest, KludgeState& state)
{
    std::uint16_t zone;
    if (state.origZone != 0 || !ScanNumber(rest, zone) || !TakeChar(rest, ':'))
        return;
    state.origZone = zone;
    if (state.destZone == 0)
        state.destZone = zone;
}

void ApplyFlags(std::string_view rest, KludgeState& state)
{
    std::string_view flags = rest.empty() ? rest : rest.substr(1); // after the separator
    state.action = AttachAction::Keep;
    if (flags.find("TFS") != std::string_view::npos)
        state.action = AttachAction::Truncate;
    if (flags.find("KFS") != std::string_view::npos)
        state.action = AttachAction::Delete;
}

// line is a kludge line without its 0x01 and CR.
void ApplyKludge(std::string_view line, KludgeState& state)
{
    std::uint16_t number;
    if (StartsWith(line, "INTL")) {
        ApplyIntl(line.substr(4), state);
    } else if (StartsWith(line, "FMPT")) {
        std::string_view rest = line.substr(4);
        if (ScanNumber(rest, number))
            state.origPoint = number;
    } else if (StartsWith(line, "TOPT")) {
        std::string_view rest = line.substr(4);
        if (ScanNumber(rest, number))
            state.destPoint = number;
    } else if (StartsWith(line, "MSGID:")) {
        ApplyMsgId(line.substr(6), state);
    } else if (StartsWith(line, "FLAGS")) {
        ApplyFlags(line.substr(5), state);
    }
}

void CompleteZones(const BossTable& bosses, MessageRoute& route)
{
    std::uint16_t& origZone = route.origin.zone;
    std::uint16_t& destZone = route.destination.zone;
    if (origZone != 0 && destZone == 0)
        destZone = origZone;
    else if (destZone != 0 && origZone == 0)
        origZone = destZone;
    if (origZone != 0)
        return;
    for (const BossInfo& boss : bosses) {
        if (boss.bossAddress.net == route.destination.net &&
            boss.bossAddress.node == route.destination.node) {
            destZone = boss.bossAddress.zone;
            origZone = boss.pointAddress.zone;
            return;
        }
    }
}

} // namespace

MessageHeader DecodeMessageHeader(std::span<const std::uint8_t, kMessageHeaderSize> bytes)
{
    MessageHeader header;
    DecodeText(header.fromUserName, bytes, kMsgFromUserName);
    DecodeText(header.toUserName, bytes, kMsgToUserName);
    DecodeText(header.subject, bytes, kMsgSubject);
    DecodeText(header.dateTime, bytes, kMsgDateTime);
    header.timesRead = ReadU16(bytes, kMsgTimesRead);
    header.destNode = ReadU16(bytes, kMsgDestNode);
    header.origNode = ReadU16(bytes, kMsgOrigNode);
    header.cost = ReadU16(bytes, kMsgCost);
    header.origNet = ReadU16(bytes, kMsgOrigNet);
    header.destNet = ReadU16(bytes, kMsgDestNet);
    header.origZone = ReadU16(bytes, kMsgOrigZone);
    header.destZone = ReadU16(bytes, kMsgDestZone);
    header.origPoint = ReadU16(bytes, kMsgOrigPoint);
    header.destPoint = ReadU16(bytes, kMsgDestPoint);
    header.replyTo = ReadU16(bytes, kMsgReplyTo);
    header.attribute = ReadU16(bytes, kMsgAttribute);
    header.nextReply = ReadU16(bytes, kMsgNextReply);
    return header;
}

MessageHeaderBytes EncodeMessageHeader(const MessageHeader& header)
{
    MessageHeaderBytes bytes{};
    EncodeText(bytes, kMsgFromUserName, header.fromUserName);
    EncodeText(bytes, kMsgToUserName, header.toUserName);
    EncodeText(bytes, kMsgSubject, header.subject);
    EncodeText(bytes, kMsgDateTime, header.dateTime);
    WriteU16(bytes, kMsgTimesRead, header.timesRead);
    WriteU16(bytes, kMsgDestNode, header.destNode);
    WriteU16(bytes, kMsgOrigNode, header.origNode);
    WriteU16(bytes, kMsgCost, header.cost);
    WriteU16(bytes, kMsgOrigNet, header.origNet);
    WriteU16(bytes, kMsgDestNet, header.destNet);
    WriteU16(bytes, kMsgOrigZone, header.origZone);
    WriteU16(bytes, kMsgDestZone, header.destZone);
    WriteU16(bytes, kMsgOrigPoint, header.origPoint);
    WriteU16(bytes, kMsgDestPoint, header.destPoint);
    WriteU16(bytes, kMsgReplyTo, header.replyTo);
    WriteU16(bytes, kMsgAttribute, header.attribute);
    WriteU16(bytes, kMsgNextReply, header.nextReply);
    return bytes;
}

bool LoadMessageHeader(const std::string& path, MessageHeader& header)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    MessageHeaderBytes bytes;
    if (!fd.IsValid() ||
        !ReadExactly(fd.Get(), reinterpret_cast<char*>(bytes.data()), bytes.size()))
        return false;
    header = DecodeMessageHeader(bytes);
    return true;
}

static LoadResult LoadStoredMessageAt(int directoryFd, const std::string& path,
                                      StoredMessage& message)
{
    // Non-blocking, so that a pipe put in place of a message cannot stall the scan.
    UniqueFd fd(::openat(directoryFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid())
        return LoadResult::CannotOpen;
    // Most messages fit the first read and then need no size query: a short read of a file is
    // its end. Only a longer one is measured, and refused beyond the limit.
    char first[4096];
    ssize_t firstRead = ::read(fd.Get(), first, sizeof first);
    if (firstRead < 0)
        return LoadResult::Unreadable;
    std::size_t got = static_cast<std::size_t>(firstRead);
    std::string content(first, got);
    if (got == sizeof first) {
        struct stat status;
        if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::size_t>(status.st_size) > kMaxStoredMessageSize)
            return LoadResult::Unreadable;
        // The file may shrink meanwhile: keep what is there.
        content.resize(std::max(got, static_cast<std::size_t>(status.st_size)));
        while (got < content.size()) {
            ssize_t n = ::read(fd.Get(), content.data() + got, content.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }
    if (got < kMessageHeaderSize)
        return LoadResult::Unreadable;
    message.header = DecodeMessageHeader(std::span<const std::uint8_t, kMessageHeaderSize>(
        reinterpret_cast<const std::uint8_t*>(content.data()), kMessageHeaderSize));
    message.text.assign(content, kMessageHeaderSize, got - kMessageHeaderSize);
    return LoadResult::Ok;
}

LoadResult LoadStoredMessage(const std::string& path, StoredMessage& message)
{
    return LoadStoredMessageAt(AT_FDCWD, path, message);
}

MessageDirectory::MessageDirectory(std::string prefix)
    : prefix_(std::move(prefix))
{
    if (prefix_.empty() || prefix_.back() == '/')
        fd_.Reset(
            ::open(prefix_.empty() ? "." : prefix_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

LoadResult MessageDirectory::Load(const std::string& name, StoredMessage& message) const
{
    if (fd_.IsValid() && name.find('/') == std::string::npos)
        return LoadStoredMessageAt(fd_.Get(), name, message);
    return LoadStoredMessage(PathOf(name), message);
}

bool DecodeMessageRoute(const MessageHeader& header, std::string_view text, const BossTable& bosses,
                        MessageRoute& route)
{
    route = MessageRoute{};
    // A stored text ends at its first zero byte; what may follow it is not part of the message.
    text = text.substr(0, text.find('\0'));
    if (text.find('\r') == std::string_view::npos)
        return false;
    KludgeState state;
    while (!text.empty() && text.front() == '\x01') {
        std::size_t end = text.find('\r');
        ApplyKludge(text.substr(1, end == std::string_view::npos ? end : end - 1), state);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    route.origin = {state.origZone, header.origNet, header.origNode, state.origPoint};
    route.destination = {state.destZone, header.destNet, header.destNode, state.destPoint};
    route.action = state.action;
    CompleteZones(bosses, route);
    return true;
}

bool ReadMsgAddresses(const std::string& path, const BossTable& bosses, NetAddress& origin,
                      NetAddress& destination, AttachAction& action)
{
    StoredMessage message;
    MessageRoute route;
    bool ok = LoadStoredMessage(path, message) == LoadResult::Ok &&
              DecodeMessageRoute(message.header, message.text, bosses, route);
    origin = route.origin;
    destination = route.destination;
    action = route.action;
    return ok;
}

MailKind MailKindOf(std::uint16_t attribute)
{
    if ((attribute & MSG_FILEATTACHED) != 0)
        return MailKind::FileAttach;
    if ((attribute & MSG_FILEREQUEST) != 0)
        return MailKind::FileRequest;
    if ((attribute & MSG_CRASH) != 0)
        return MailKind::Crash;
    return MailKind::Normal;
}

bool IsOutgoing(std::uint16_t attribute, const NetAddress& destination, const BossTable& bosses)
{
    if ((attribute & (MSG_RECEIVED | MSG_SENT | MSG_HOLD)) != 0)
        return false;
    for (const BossInfo& boss : bosses) {
        if (SameNetAddress(destination, boss.pointAddress))
            return false;
    }
    return true;
}

MailKind QueryMsgKind(const std::string& path)
{
    MessageHeader header{};
    (void)LoadMessageHeader(path, header); // an unreadable header reads as normal mail
    return MailKindOf(header.attribute);
}

bool QueryMsgKillSent(const std::string& path)
{
    MessageHeader header{};
    return LoadMessageHeader(path, header) && (header.attribute & MSG_KILLSENT) != 0;
}

bool IsOutgoingMsg(const std::string& path, const BossTable& bosses)
{
    MessageHeader header{};
    if (!LoadMessageHeader(path, header))
        return false;
    NetAddress origin, destination;
    AttachAction action;
    (void)ReadMsgAddresses(path, bosses, origin, destination, action);
    return IsOutgoing(header.attribute, destination, bosses);
}
