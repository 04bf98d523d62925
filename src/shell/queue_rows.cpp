#include "shell/queue_rows.h"

#include <cstdio>
#include <filesystem>

#include "core/fixed_text.h"
#include "outbound/flow_file.h"

const char* OrdinalEnding(int count)
{
    if (count >= 10 && count <= 20)
        return "th";
    switch (count % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

std::string PollQueueLine(const PollQueueEntry& entry)
{
    char state[48] = "";
    switch (entry.state) {
    case PollState::Calling:
        std::snprintf(state, sizeof state, "calling, %d%s try)", entry.tries,
                      OrdinalEnding(entry.tries));
        break;
    case PollState::Pending:
        std::snprintf(state, sizeof state, "pending, %d %s)", entry.tries,
                      entry.tries == 1 ? "try" : "tries");
        break;
    }
    return std::string(FieldText(entry.address)) + " (" + state;
}

std::vector<std::string> PollQueueLines(const PollQueueList& queue)
{
    std::vector<std::string> lines;
    for (const PollQueueEntry& entry : queue)
        lines.push_back(PollQueueLine(entry));
    return lines;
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

static MailQueueRow EntryRow(const MailQueueEntry& entry)
{
    std::string msgName(entry.msgName);
    std::string fileName(FieldText(entry.fileName));
    MailQueueRow row;
    row.type = EntryType(entry);
    if (entry.kind == MailKind::FileAttach)
        row.size = std::to_string(entry.fileSize);
    row.contents = fileName.empty() ? "(" + msgName + ")" : fileName + " (" + msgName + ")";
    return row;
}

std::vector<MailQueueRow> MailQueueRows(const MailQueueList& queue)
{
    std::vector<MailQueueRow> rows;
    for (const MailQueuePacket& packet : queue) {
        rows.push_back({FormatNetAddress(packet.bossAddress), "packet",
                        std::to_string(packet.pktSize), std::string(packet.pktName)});
        for (const MailQueueEntry& entry : packet.entries)
            rows.push_back(EntryRow(entry));
    }
    return rows;
}

static std::string FileSize(const std::string& path)
{
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? "?" : std::to_string(size);
}

std::vector<MailQueueRow> OutboundRows(const std::vector<OutboundItem>& items)
{
    std::vector<MailQueueRow> rows;
    std::string lastAddress;
    for (const OutboundItem& item : items) {
        // As in the mail queue, a destination's address heads its first row only.
        std::string address = FormatNetAddress(item.address);
        if (address == lastAddress)
            address.clear();
        else
            lastAddress = address;
        const std::string flavour = " (" + std::string(FlavourName(item.flavour)) + ")";
        const std::string name = item.path.substr(item.path.rfind('/') + 1);
        switch (item.kind) {
        case BsoFileKind::Packet:
            rows.push_back({address, "packet" + flavour, std::to_string(item.size), name});
            break;
        case BsoFileKind::Request:
            rows.push_back({address, "req", std::to_string(item.size), name});
            break;
        case BsoFileKind::FlowFile:
            for (const FlowLine& line : ReadFlowFile(item.path)) {
                if (line.action == FlowAction::Skip)
                    continue;
                rows.push_back({address, "file" + flavour, FileSize(line.path), line.path});
                address.clear();
            }
            break;
        case BsoFileKind::Other: break;
        }
    }
    return rows;
}
