#include "shell/queue_rows.h"

#include <algorithm>

#include "core/fixed_text.h"
#include "outbound/flow_file.h"
#include "platform/file_status.h"

std::vector<PollQueueRow> PollQueueRows(const PollQueueList& queue)
{
    std::vector<PollQueueRow> rows;
    for (const PollQueueEntry& entry : queue)
        rows.push_back({std::string(FieldText(entry.address)),
                        entry.state == PollState::Calling ? "calling" : "pending", entry.tries});
    return rows;
}

static std::optional<std::uint64_t> SizeOf(const std::string& path)
{
    std::optional<FileStatus> status = QueryFileStatus(path);
    return status ? std::optional<std::uint64_t>(status->size) : std::nullopt;
}

static std::string EntryType(const MailQueueEntry& entry)
{
    switch (entry.kind) {
    case MailKind::FileRequest: return "req";
    case MailKind::FileAttach:
        switch (entry.attachAction) {
        case AttachAction::Keep: return "file";
        case AttachAction::Delete: return "file (kill)";
        case AttachAction::Truncate: return "file (trunc)";
        }
        return "file";
    case MailKind::Crash: return "crash";
    case MailKind::Normal: return "msg";
    }
    return {};
}

// A list file is worth a row once it names something.
static void AddListRow(MailQueueGroup& group, const char* type, const std::string& path)
{
    std::optional<std::uint64_t> size = SizeOf(path);
    if (size && *size != 0)
        group.items.push_back({type, {}, {}, size, path, {}});
}

// One row per stored message: an attach with several files queues one entry for each.
static void AddMessageRows(MailQueueGroup& group, const MailQueuePacket& packet,
                           const std::string& dirNetmail)
{
    for (const MailQueueEntry& entry : packet.entries) {
        const bool seen =
            std::any_of(group.items.begin(), group.items.end(),
                        [&](const MailQueueItem& item) { return item.msgName == entry.msgName; });
        if (seen)
            continue;
        MailQueueItem item{EntryType(entry), {}, {}, std::nullopt, entry.msgName, entry.msgName};
        const std::string path = dirNetmail + entry.msgName;
        if (MessageHeader header{}; LoadMessageHeader(path, header)) {
            item.recipient = FieldText(header.toUserName);
            item.subject = FieldText(header.subject);
        }
        item.size = SizeOf(path);
        group.items.push_back(std::move(item));
    }
}

std::vector<MailQueueGroup> MailQueueGroups(const std::vector<MailQueuePacket>& packets,
                                            const std::string& dirNetmail)
{
    std::vector<MailQueueGroup> groups;
    for (const MailQueuePacket& packet : packets) {
        MailQueueGroup group{packet.bossAddress, packet.held, false, {}};
        group.items.push_back(
            {"packet", {}, {}, static_cast<std::uint64_t>(packet.pktSize), packet.pktName, {}});
        AddListRow(group, "request list", packet.reqName);
        AddListRow(group, "file list", packet.filName);
        AddMessageRows(group, packet, dirNetmail);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<MailQueueGroup> OutboundGroups(const std::vector<OutboundItem>& items)
{
    std::vector<MailQueueGroup> groups;
    for (const OutboundItem& item : items) {
        if (groups.empty() || !SameNetAddress(groups.back().address, item.address))
            groups.push_back({item.address, false, true, {}});
        std::vector<MailQueueItem>& rows = groups.back().items;
        const std::string flavour = " (" + std::string(FlavourName(item.flavour)) + ")";
        switch (item.kind) {
        case BsoFileKind::Packet:
            rows.push_back({"packet" + flavour, {}, {}, item.size, item.path, {}});
            break;
        case BsoFileKind::Request: rows.push_back({"req", {}, {}, item.size, item.path, {}}); break;
        case BsoFileKind::FlowFile:
            for (const FlowLine& line : ReadFlowFile(item.path)) {
                if (line.action != FlowAction::Skip)
                    rows.push_back({"file" + flavour, {}, {}, SizeOf(line.path), line.path, {}});
            }
            break;
        case BsoFileKind::Other: break;
        }
    }
    std::erase_if(groups, [](const MailQueueGroup& group) { return group.items.empty(); });
    return groups;
}
