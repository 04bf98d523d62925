#include "shell/queue_rows.h"

#include <cstdio>

#include "core/fixed_text.h"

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
