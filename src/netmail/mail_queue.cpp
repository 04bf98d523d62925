#include "netmail/mail_queue.h"

#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

#include "core/fixed_text.h"
#include "core/format_text.h"
#include "netmail/packet_writer.h"
#include "netmail/sent_texts.h"
#include "platform/file_status.h"
#include "platform/process_lock.h"
#include "platform/replacement_file.h"
#include "platform/window_port.h"

namespace {

std::string NetmailPath(const Configuration& configuration, std::string_view msgName)
{
    return std::string(configuration.dirNetmail) + std::string(msgName);
}

MailQueuePacket& FindOrAddRecord(MailQueueList& queue, const Configuration& configuration,
                                 const BossInfo& destination)
{
    for (MailQueuePacket& record : queue) {
        if (SameText(FieldText(record.bossAddressString), FieldText(destination.bossAddressString)))
            return record;
    }
    return *queue.Add(CreatePacketRecord(configuration, destination));
}

// The messages of record whose text is still to go.
PacketOrder OrderFor(const MailQueuePacket& record, const SentTexts& sentTexts)
{
    PacketOrder order;
    order.path = record.pktName;
    order.origin = record.pointAddress;
    order.destination = record.bossAddress;
    order.password = FieldText(record.passwordPacket);
    order.originText = FieldText(record.pointAddressString);
    order.destinationText = FieldText(record.bossAddressString);
    for (const MailQueueEntry& entry : record.entries) {
        if (entry.kind != MailKind::FileAttach || !sentTexts.Contains(entry.msgName))
            order.msgNames.emplace_back(entry.msgName);
    }
    return order;
}

std::string RequestList(const MailQueuePacket& record)
{
    std::string text;
    for (const MailQueueEntry& entry : record.entries) {
        if (entry.kind == MailKind::FileRequest) {
            text += FieldText(entry.fileName);
            text += "\r\n";
        }
    }
    return text;
}

std::string FileList(const MailQueuePacket& record)
{
    std::string text;
    for (const MailQueueEntry& entry : record.entries) {
        if (entry.kind == MailKind::FileAttach) {
            text += FieldText(entry.fileName);
            text += ' ';
        }
    }
    return text;
}

// failure is the warning's pattern, with "%s" for the path.
void WriteListFile(const std::string& path, const std::string& content, const char* failure,
                   Reports& reports)
{
    ReplacementFile file(path, OnFailure::RemoveOld);
    if (!file.IsOpen()) {
        reports.Warn(FormatText(failure, path.c_str()));
        return;
    }
    file.Write(content);
    if (!file.Commit())
        reports.Warn(FormatText(failure, path.c_str()));
}

// Writers of the outbound files take turns. The queue itself is held only while it is copied or
// while the results are put back: the queue pages take ProcessLock() to draw and must not wait for
// a file.
std::mutex& OutboundWriteLock()
{
    static std::mutex lock;
    return lock;
}

// What one record's outbound files are written from, copied out of the queue.
struct OutboundCopy {
    PacketOrder packet;
    std::string reqName;
    std::string requestList;
    std::string filName;
    std::string fileList;
};

std::vector<OutboundCopy> CopyOutbound(const SentTexts& sentTexts)
{
    std::vector<OutboundCopy> copies;
    std::scoped_lock hold(ProcessLock());
    for (const MailQueuePacket& record : MailQueue())
        copies.push_back({OrderFor(record, sentTexts), record.reqName, RequestList(record),
                          record.filName, FileList(record)});
    return copies;
}

void WriteRequestList(const OutboundCopy& copy, Reports& reports)
{
    WriteListFile(copy.reqName, copy.requestList, "Error opening requestlist (%s), skipped",
                  reports);
}

void WriteFileList(const OutboundCopy& copy, Reports& reports)
{
    WriteListFile(copy.filName, copy.fileList, "Error opening filelist (%s), skipped", reports);
}

// Sets the packet size of the records whose packet has a new size, by packet name.
void SetPacketSizes(const std::vector<std::pair<std::string, std::int32_t>>& sizes)
{
    std::scoped_lock hold(ProcessLock());
    for (MailQueuePacket& record : MailQueue()) {
        for (const auto& [pktName, size] : sizes) {
            if (record.pktName == pktName)
                record.pktSize = size;
        }
    }
}

// A route token covers the address when the address text begins with it; a trailing "*" is
// dropped first, so an empty token covers everything.
bool TokenCovers(std::string_view addressText, std::string_view token)
{
    if (!token.empty() && token.back() == '*')
        token.remove_suffix(1);
    return addressText.substr(0, token.size()) == token;
}

} // namespace

MailQueueList& MailQueue()
{
    static MailQueueList queue;
    return queue;
}

MailQueuePacket CreatePacketRecord(const Configuration& configuration, const BossInfo& destination)
{
    MailQueuePacket record{};
    record.bossAddress = destination.bossAddress;
    record.pointAddress = destination.pointAddress;
    SetField(record.bossAddressString, FieldText(destination.bossAddressString));
    SetField(record.pointAddressString, FieldText(destination.pointAddressString));
    SetField(record.passwordPacket, FieldText(destination.passwordPacket));
    std::string base = configuration.dirTemp + FormatText("%04X%04X", destination.bossAddress.net,
                                                          destination.bossAddress.node);
    record.baseName = base;
    record.pktName = base + ".pkt";
    record.reqName = base + ".req";
    record.filName = base + ".fil";
    record.pktSize = 0;
    return record;
}

std::vector<std::string> SplitSubjectFiles(std::string_view subject)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < subject.size()) {
        std::size_t end = subject.find(' ', start);
        if (end != std::string_view::npos && end + 1 < subject.size() && subject[end + 1] == '!')
            end = subject.find(' ', end + 1);
        std::string_view name = subject.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!name.empty()) // two blanks in a row name no file
            names.emplace_back(name);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return names;
}

void QueueStoredMessage(MailQueueList& queue, const Configuration& configuration,
                        std::string_view msgName, const MessageHeader& header,
                        const BossInfo& destination, MailKind kind, AttachAction action)
{
    MailQueuePacket& record = FindOrAddRecord(queue, configuration, destination);
    MailQueueEntry entry{};
    entry.msgName = msgName;
    entry.kind = kind;
    entry.killSent = (header.attribute & MSG_KILLSENT) != 0 ? 1 : 0;
    entry.attachAction = action;
    switch (kind) {
    case MailKind::FileRequest:
    case MailKind::FileAttach:
        for (const std::string& name : SplitSubjectFiles(FieldText(header.subject))) {
            SetField(entry.fileName, name);
            if (kind == MailKind::FileAttach) {
                std::optional<FileStatus> status = QueryFileStatus(name);
                entry.fileSize = status ? static_cast<std::int32_t>(status->size) : 0;
            }
            record.entries.push_back(entry);
        }
        break;
    case MailKind::Crash:
    case MailKind::Normal: record.entries.push_back(entry); break;
    }
}

void QueueMessage(const Configuration& configuration, std::string_view msgName,
                  const BossInfo& destination, MailKind kind, AttachAction action)
{
    MessageHeader header{};
    bool readable = LoadMessageHeader(NetmailPath(configuration, msgName), header);
    if (!readable && (kind == MailKind::FileRequest || kind == MailKind::FileAttach))
        return;
    std::scoped_lock hold(ProcessLock());
    QueueStoredMessage(MailQueue(), configuration, msgName, header, destination, kind, action);
}

void WriteOutbound(const Settings& settings)
{
    Reports reports;
    {
        std::scoped_lock oneWriterAtATime(OutboundWriteLock());
        std::vector<OutboundCopy> copies =
            CopyOutbound(SentTexts(settings.configuration.dirNetmail));
        std::vector<std::pair<std::string, std::int32_t>> sizes;
        for (const OutboundCopy& copy : copies) {
            if (copy.packet.msgNames.empty()) { // only files are left to go, as after a cut call
                ::unlink(copy.packet.path.c_str());
                sizes.emplace_back(copy.packet.path, 0);
                continue;
            }
            if (std::optional<std::int32_t> size = WritePacket(settings, copy.packet, reports))
                sizes.emplace_back(copy.packet.path, *size);
        }
        for (const OutboundCopy& copy : copies)
            WriteRequestList(copy, reports);
        for (const OutboundCopy& copy : copies)
            WriteFileList(copy, reports);
        SetPacketSizes(sizes);
    }
    reports.Deliver();
    Windows().Send(Window::MailQueuePage, WMP_MAILQUEUE_CHANGED);
}

void ForgetDeliveredOutbound(const RecordList<SendListEntry>& sendList)
{
    if (!HasSentAny(sendList))
        return;
    Reports reports;
    {
        std::scoped_lock oneWriterAtATime(OutboundWriteLock());
        std::vector<std::pair<std::string, std::int32_t>> sizes;
        const SentTexts sentTexts(SettingsSnapshot().configuration.dirNetmail);
        for (const OutboundCopy& copy : CopyOutbound(sentTexts)) {
            // Every message still queued was in the packet that went.
            const std::string& pktName = copy.packet.path;
            if (WasSent(sendList, pktName) && ::unlink(pktName.c_str()) == 0)
                sizes.emplace_back(pktName, 0);
            // Settled entries have left the record; the lists are written from what is left.
            WriteRequestList(copy, reports);
            WriteFileList(copy, reports);
        }
        SetPacketSizes(sizes);
    }
    reports.Deliver();
}

bool MatchRouteTo(const NetAddress& address, std::string_view routeList)
{
    std::string addressText = FormatNetAddress(address);
    bool covered = false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = routeList.find(' ', start);
        std::string_view token = routeList.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!token.empty() && token.front() == '!') {
            if (TokenCovers(addressText, token.substr(1)))
                covered = false;
        } else if (TokenCovers(addressText, token)) {
            covered = true;
        }
        if (end == std::string_view::npos)
            return covered;
        start = end + 1;
    }
}
