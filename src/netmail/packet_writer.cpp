#include "netmail/packet_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "core/fixed_text.h"
#include "core/format_text.h"
#include "core/program_version.h"
#include "netmail/stored_message.h"
#include "platform/clock.h"
#include "platform/file_status.h"
#include "platform/little_endian.h"
#include "platform/replacement_file.h"

namespace {

// A stored name or date may fill its whole field; the packed copy is always terminated.
template <std::size_t N> std::string_view TerminatedText(const char (&field)[N])
{
    return FieldText(field).substr(0, N - 1);
}

bool HasMsgExtension(std::string_view path)
{
    if (path.size() <= 2)
        return false;
    std::string_view tail = path.substr(path.size() - 3);
    return std::equal(tail.begin(), tail.end(), "MSG", [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
}

bool WriteTerminated(ReplacementFile& packet, std::string_view text)
{
    bool ok = packet.Write(text);
    return packet.Write(std::string_view("\0", 1)) && ok;
}

} // namespace

PacketHeader BuildPacketHeader(const NetAddress& origin, const NetAddress& destination,
                               std::string_view password, const std::tm& now)
{
    PacketHeader header{};
    header.origNode = origin.node;
    header.destNode = destination.node;
    header.year = static_cast<std::uint16_t>(now.tm_year + 1900);
    header.month = static_cast<std::uint16_t>(now.tm_mon);
    header.day = static_cast<std::uint16_t>(now.tm_mday);
    header.hour = static_cast<std::uint16_t>(now.tm_hour);
    header.minute = static_cast<std::uint16_t>(now.tm_min);
    header.second = static_cast<std::uint16_t>(now.tm_sec);
    header.packetType = 2;
    header.origNet = origin.net;
    header.destNet = destination.net;
    header.revisionMajor = 5;
    std::copy_n(password.begin(), std::min(password.size(), header.password.size()),
                header.password.begin());
    header.qOrigZone = origin.zone;
    header.qDestZone = destination.zone;
    header.capabilityWordCopy = 0x0100;
    header.capabilityWord = 0x0001;
    header.origZone = origin.zone;
    header.destZone = destination.zone;
    header.origPoint = origin.point;
    header.destPoint = destination.point;
    return header;
}

PacketHeader BuildPacketHeader(const NetAddress& origin, const NetAddress& destination,
                               std::string_view password)
{
    return BuildPacketHeader(origin, destination, password, LocalTime(CurrentTime()));
}

PacketHeaderBytes EncodePacketHeader(const PacketHeader& header)
{
    PacketHeaderBytes bytes{};
    WriteU16(bytes, 0, header.origNode);
    WriteU16(bytes, 2, header.destNode);
    WriteU16(bytes, 4, header.year);
    WriteU16(bytes, 6, header.month);
    WriteU16(bytes, 8, header.day);
    WriteU16(bytes, 10, header.hour);
    WriteU16(bytes, 12, header.minute);
    WriteU16(bytes, 14, header.second);
    WriteU16(bytes, 16, header.baud);
    WriteU16(bytes, 18, header.packetType);
    WriteU16(bytes, 20, header.origNet);
    WriteU16(bytes, 22, header.destNet);
    bytes[24] = header.productCodeLow;
    bytes[25] = header.revisionMajor;
    std::memcpy(bytes.data() + 26, header.password.data(), header.password.size());
    WriteU16(bytes, 34, header.qOrigZone);
    WriteU16(bytes, 36, header.qDestZone);
    WriteU16(bytes, 38, header.auxNet);
    WriteU16(bytes, 40, header.capabilityWordCopy);
    bytes[42] = header.productCodeHigh;
    bytes[43] = header.revisionMinor;
    WriteU16(bytes, 44, header.capabilityWord);
    WriteU16(bytes, 46, header.origZone);
    WriteU16(bytes, 48, header.destZone);
    WriteU16(bytes, 50, header.origPoint);
    WriteU16(bytes, 52, header.destPoint);
    WriteU16(bytes, 54, static_cast<std::uint16_t>(header.productData & 0xFFFF));
    WriteU16(bytes, 56, static_cast<std::uint16_t>(header.productData >> 16));
    return bytes;
}

PackedMessageBytes EncodePackedMessage(const PackedMessage& message)
{
    PackedMessageBytes bytes{};
    WriteU16(bytes, 0, message.messageType);
    WriteU16(bytes, 2, message.origNode);
    WriteU16(bytes, 4, message.destNode);
    WriteU16(bytes, 6, message.origNet);
    WriteU16(bytes, 8, message.destNet);
    WriteU16(bytes, 10, message.attribute);
    WriteU16(bytes, 12, message.cost);
    std::string_view date = TerminatedText(message.dateTime);
    std::memcpy(bytes.data() + 14, date.data(), date.size());
    return bytes;
}

std::string FormatViaLine(std::string_view originText, const std::tm& now)
{
    return FormatText("\r\x01Via %.*s @%02d%02d%02d.%02d%02d%02d Osgrave Tidewell/2 version %s\r",
                      static_cast<int>(originText.size()), originText.data(), now.tm_year + 1900,
                      now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec,
                      kProgramVersion);
}

std::string ReduceAttachSubject(std::string_view subject)
{
    std::string result;
    std::string current;
    auto appendCurrent = [&] {
        if (!result.empty())
            result += ' ';
        result += current;
        current.clear();
    };
    for (char c : subject) {
        // Our paths use "/"; ":" and "\" end a directory part in names written on other systems.
        if (c == ':' || c == '\\' || c == '/')
            current.clear();
        else if (c == ' ')
            appendCurrent();
        else
            current += c;
    }
    appendCurrent();
    return result;
}

void PackMessage(ReplacementFile& packet, const Settings& settings, const MessageDirectory& netmail,
                 const std::string& msgName, const std::string& originText,
                 const std::string& destinationText, Reports& reports)
{
    if (!HasMsgExtension(netmail.PathOf(msgName)))
        return;
    StoredMessage message;
    switch (netmail.Load(msgName, message)) {
    case LoadResult::Ok: break;
    case LoadResult::CannotOpen:
        reports.Warn(FormatText("Cannot open %s", msgName.c_str()));
        return;
    case LoadResult::Unreadable:
        reports.Warn(FormatText("Error reading %s", msgName.c_str()));
        return;
    }
    const MessageHeader& stored = message.header;

    PackedMessage fixed{};
    fixed.messageType = 2;
    fixed.origNode = stored.origNode;
    fixed.destNode = stored.destNode;
    fixed.origNet = stored.origNet;
    fixed.destNet = stored.destNet;
    fixed.attribute = stored.attribute & kPackedAttributeMask;
    fixed.cost = stored.cost;
    SetField(fixed.dateTime, TerminatedText(stored.dateTime));
    PackedMessageBytes fixedBytes = EncodePackedMessage(fixed);
    if (!packet.Write({reinterpret_cast<const char*>(fixedBytes.data()), fixedBytes.size()}))
        reports.Log("Error writing into packet (pMessage)");
    if (!WriteTerminated(packet, TerminatedText(stored.toUserName)))
        reports.Log("Error writing info packet (sMessage.toUserName)");
    if (!WriteTerminated(packet, TerminatedText(stored.fromUserName)))
        reports.Log("Error writing info packet (sMessage.fromUserName)");
    std::string subject(TerminatedText(stored.subject));
    if ((stored.attribute & MSG_FILEATTACHED) != 0)
        subject = ReduceAttachSubject(subject);
    if (!WriteTerminated(packet, subject))
        reports.Log("Error writing info packet (sMessage.subject)");

    std::string_view text = message.text;
    packet.Write(text.substr(0, text.find('\0')));

    MessageRoute route;
    (void)DecodeMessageRoute(stored, message.text, settings.bossTable, route);
    reports.Log(FormatText("Sending %s from %s to %s via %s", msgName.c_str(), originText.c_str(),
                           FormatNetAddress(route.destination).c_str(), destinationText.c_str()));
    WriteTerminated(packet, FormatViaLine(originText, LocalTime(CurrentTime())));
}

std::optional<std::int32_t> WritePacket(const Settings& settings, const PacketOrder& order,
                                        Reports& reports)
{
    ReplacementFile packet(order.path, OnFailure::RemoveOld);
    if (!packet.IsOpen()) {
        reports.Warn(FormatText("Error opening packet (%s), skipped", order.path.c_str()));
        return std::nullopt;
    }
    PacketHeaderBytes header =
        EncodePacketHeader(BuildPacketHeader(order.origin, order.destination, order.password));
    packet.Write({reinterpret_cast<const char*>(header.data()), header.size()});
    // A message queued once per attached or requested file still goes in once.
    std::unordered_set<std::string> packed;
    MessageDirectory netmail(std::string(settings.configuration.dirNetmail));
    for (const std::string& msgName : order.msgNames) {
        if (packed.insert(msgName).second)
            PackMessage(packet, settings, netmail, msgName, order.originText, order.destinationText,
                        reports);
    }
    packet.Write(std::string_view("\0\0", 2));
    if (!packet.Commit()) {
        reports.Log(FormatText("Error writing into packet (pMessage)"));
        return std::nullopt;
    }
    std::optional<FileStatus> status = QueryFileStatus(order.path);
    return status ? static_cast<std::int32_t>(status->size) : 0;
}
