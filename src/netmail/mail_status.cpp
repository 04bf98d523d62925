#include "netmail/mail_status.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

#include "core/fixed_text.h"
#include "core/format_text.h"
#include "core/log.h"
#include "netmail/mail_queue.h"
#include "netmail/send_spool.h"
#include "netmail/sent_texts.h"
#include "netmail/stored_message.h"
#include "platform/durable_file.h"
#include "platform/little_endian.h"
#include "platform/process_lock.h"
#include "platform/unique_fd.h"

namespace {

void MarkAsSent(const std::string& path, Reports& reports)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    MessageHeaderBytes header;
    // A header that cannot be read whole is left as it is.
    if (!fd.IsValid() ||
        ::pread(fd.Get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
        reports.Log(FormatText("Cannot open %s, message will not be updated", path.c_str()));
        return;
    }
    WriteU16(header, kMsgAttribute, ReadU16(header, kMsgAttribute) | MSG_SENT);
    // Unmarked, the message is sent again by the next call: better twice than lost silently.
    if (::pwrite(fd.Get(), header.data(), header.size(), 0) !=
            static_cast<ssize_t>(header.size()) ||
        !SyncFile(fd.Get())) {
        reports.Log(FormatText("Cannot write %s, it may not be marked as sent", path.c_str()));
        return;
    }
    reports.Log(FormatText("Marking %s as sent", path.c_str()));
}

void HandleAttachedFile(const MailQueueEntry& entry, Reports& reports)
{
    const char* file = entry.fileName;
    switch (entry.attachAction) {
    case AttachAction::Keep: return;
    case AttachAction::Delete:
        if (::unlink(file) == 0)
            reports.Log(FormatText("Erasing %s", file));
        else
            reports.Log(FormatText("Cannot erase %s", file));
        return;
    case AttachAction::Truncate: {
        UniqueFd fd(::open(file, O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (fd.IsValid())
            reports.Log(FormatText("Truncating %s", file));
        else
            reports.Log(FormatText("Cannot truncate %s", file));
        return;
    }
    }
}

// Marks or removes the stored message once all it carries went.
void SettleMessage(const Configuration& configuration, const MailQueueEntry& entry,
                   Reports& reports)
{
    std::string path = std::string(configuration.dirNetmail) + entry.msgName;
    if (entry.killSent == 1) {
        if (::unlink(path.c_str()) == 0)
            reports.Log(FormatText("Removing %s", path.c_str()));
        else
            reports.Log(FormatText("Cannot remove %s", path.c_str()));
    } else {
        MarkAsSent(path, reports);
    }
}

void SettleSentFile(const Configuration& configuration, const MailQueueEntry& entry,
                    Reports& reports)
{
    // A spooled name is ours and goes once sent; a kill or truncate flag must never reach the
    // user's file through it.
    if (!IsSpooled(configuration.dirTemp, entry.fileName)) {
        HandleAttachedFile(entry, reports);
    } else if (RemoveSpooled(entry.fileName)) {
        reports.Log(FormatText("Removing %s", entry.fileName));
    } else {
        reports.Log(FormatText("Cannot remove %s", entry.fileName));
    }
}

// An attach message whose packet went but a file of which is still waiting must not go into
// a packet again; one settled whole is forgotten.
void NoteSentTexts(const Configuration& configuration, const MailQueuePacket& record,
                   bool packetSent, const std::set<std::string>& attachesWaiting, Reports& reports)
{
    SentTexts texts{std::string(configuration.dirNetmail)};
    for (const MailQueueEntry& entry : record.entries) {
        if (entry.kind != MailKind::FileAttach)
            continue;
        if (!attachesWaiting.contains(entry.msgName))
            texts.Remove(entry.msgName);
        else if (packetSent)
            texts.Add(entry.msgName);
    }
    if (!texts.Save())
        reports.Log(FormatText("Cannot write %s%s, attach messages may be sent again",
                               configuration.dirNetmail.c_str(), kSentTextsFile));
}

} // namespace

void UpdateMailStatus(const Configuration& configuration, std::string_view addressText,
                      const RecordList<SendListEntry>& sendList)
{
    WriteLog("Updating mail status for %.*s", static_cast<int>(addressText.size()),
             addressText.data());
    Reports reports;
    {
        std::scoped_lock hold(ProcessLock());
        MailQueueList& queue = MailQueue();
        auto record = std::find_if(queue.begin(), queue.end(), [&](const MailQueuePacket& packet) {
            return SameWrittenAddress(FieldText(packet.bossAddressString), addressText);
        });
        if (record == queue.end())
            return;
        bool packetSent = WasSent(sendList, record->pktName);
        bool requestSent = WasSent(sendList, record->reqName);
        auto went = [&](const MailQueueEntry& entry) {
            switch (entry.kind) {
            case MailKind::Crash:
            case MailKind::Normal: return packetSent;
            case MailKind::FileRequest: return requestSent;
            case MailKind::FileAttach: return WasSent(sendList, FieldText(entry.fileName));
            }
            return false;
        };
        // A message with several files is settled only when the last of them went.
        std::set<std::string> attachesWaiting;
        for (const MailQueueEntry& entry : record->entries) {
            if (entry.kind == MailKind::FileAttach && !went(entry))
                attachesWaiting.insert(entry.msgName);
        }
        std::set<std::string> settled;
        for (MailQueueEntry& entry : record->entries) {
            if (!went(entry)) {
                reports.Log(
                    FormatText("%s was not send and will not be removed", entry.msgName.c_str()));
                continue;
            }
            if (!attachesWaiting.contains(entry.msgName) && settled.insert(entry.msgName).second)
                SettleMessage(configuration, entry, reports);
            if (entry.kind == MailKind::FileAttach)
                SettleSentFile(configuration, entry, reports);
            entry.done = 1;
        }
        NoteSentTexts(configuration, *record, packetSent, attachesWaiting, reports);
    }
    reports.Deliver();
}

void PurgeMailQueue()
{
    std::scoped_lock hold(ProcessLock());
    MailQueueList& queue = MailQueue();
    for (MailQueuePacket& record : queue)
        std::erase_if(record.entries, [](const MailQueueEntry& entry) { return entry.done == 1; });
    queue.DeleteIf([](const MailQueuePacket& record) { return record.entries.empty(); });
}
