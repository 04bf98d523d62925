#include "poll/poll_thread.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "address/net_address.h"
#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/send_list.h"
#include "core/sound.h"
#include "core/transfer_status.h"
#include "netmail/mail_queue.h"
#include "netmail/mail_status.h"
#include "platform/clock.h"
#include "platform/line_cut.h"
#include "platform/process_lock.h"
#include "platform/thread.h"
#include "platform/window_port.h"
#include "poll/callable_system.h"
#include "poll/poll_queue.h"
#include "poll/toss_after_call.h"
#include "session/call_driver.h"
#include "session/inbound_file.h"

namespace {

void PostQueueChanges()
{
    Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
    Windows().Post(Window::MailQueuePage, WMP_MAILQUEUE_CHANGED);
}

void ClearStatusText()
{
    UpdateTransferStatus([](TransferStatus& status) { SetField(status.statusText, ""); });
    Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
}

// Counts what the status update just settled: the messages and the attached files that went.
void CountSettled(PollRunCounts& counts)
{
    std::scoped_lock hold(ProcessLock());
    for (const MailQueuePacket& packet : MailQueue()) {
        std::set<std::string> messages;
        for (const MailQueueEntry& entry : packet.entries) {
            if (entry.done != 1)
                continue;
            messages.insert(entry.msgName);
            counts.attachesSent += entry.kind == MailKind::FileAttach ? 1 : 0;
        }
        counts.messagesSent += static_cast<int>(messages.size());
    }
}

// Settles the mail that reached the remote: its messages are marked sent (or removed), its attached
// files handled, and what went is not offered again.
void SettleMail(const std::vector<std::string>& addresses, PollRunCounts& counts)
{
    std::vector<std::string> reached;
    {
        std::scoped_lock hold(ProcessLock());
        for (const MailQueuePacket& packet : MailQueue()) {
            for (const std::string& address : addresses) {
                if (SameWrittenAddress(address, FieldText(packet.bossAddressString)))
                    reached.emplace_back(FieldText(packet.bossAddressString));
            }
        }
    }
    Configuration configuration = SettingsSnapshot().configuration;
    for (const std::string& address : reached)
        UpdateMailStatus(configuration, address, SendList());
    CountSettled(counts);
    PurgeMailQueue();
    ForgetDeliveredOutbound(SendList());
}

// A call that broke off may still have delivered files: they are settled as after a successful
// call, so that a retry does not send them again. Nothing else of the call is touched.
void SettleDeliveredMail(const std::vector<std::string>& addresses, PollRunCounts& counts)
{
    if (HasSentAny(SendList()))
        SettleMail(addresses, counts);
}

// Whether the mail queue still holds mail for the system at this address that a call would send.
bool HasMailFor(std::string_view address)
{
    std::scoped_lock hold(ProcessLock());
    return std::any_of(MailQueue().begin(), MailQueue().end(), [&](const MailQueuePacket& packet) {
        return !packet.held && SameWrittenAddress(address, FieldText(packet.bossAddressString));
    });
}

// Takes the systems with these addresses off the queue; gives how many left it.
int RemoveFromQueue(const std::vector<std::string>& addresses)
{
    std::scoped_lock hold(ProcessLock());
    std::size_t removed = PollQueue().DeleteIf([&](const PollQueueEntry& entry) {
        return std::any_of(addresses.begin(), addresses.end(), [&](const std::string& address) {
            return SameWrittenAddress(address, FieldText(entry.address));
        });
    });
    return static_cast<int>(removed);
}

// Settles the mail that reached the remote and takes the systems it presented off the queue,
// but those whose mail is still queued; gives how many left it.
int HandleSuccess(const std::vector<std::string>& addresses, PollRunCounts& counts)
{
    SettleMail(addresses, counts);
    std::vector<std::string> done;
    std::copy_if(addresses.begin(), addresses.end(), std::back_inserter(done),
                 [](const std::string& address) { return !HasMailFor(address); });
    return RemoveFromQueue(done);
}

// Another call would fail the same way: the system leaves the queue at once, and the log says
// why and what the user must mend.
void GiveUpOn(const std::string& called, const std::string& reason, PollRunCounts& counts)
{
    WriteLog("%s", reason.c_str());
    counts.dropped += RemoveFromQueue({called});
    WriteLog("%s has been removed from the pollqueue", called.c_str());
}

enum class Outcome { Continue, Stopped, Failed };

// A call is complete only when no mail for the called system stayed behind.
void ReportSuccess(const CallEnd& end, const std::string& called, PollRunCounts& counts)
{
    counts.reached += HandleSuccess(end.remoteAddresses, counts);
    if (HasMailFor(called))
        WriteLog("Mail for %s was not sent, it stays queued", called.c_str());
    else
        WriteLog("Transfer successfull");
}

Outcome ActOnCallEnd(const std::string& called, const CallEnd& end, PollRunCounts& counts)
{
    const std::vector<std::string>& reached = end.remoteAddresses;
    switch (end.result) {
    case CallResult::Success: ReportSuccess(end, called, counts); return Outcome::Continue;
    case CallResult::SendFailed:
        WriteLog("Failed to send files, connection was terminated");
        SettleDeliveredMail(reached, counts);
        return Outcome::Continue;
    case CallResult::ReceiveFailed:
        WriteLog("Failed to receive files, connection was terminated");
        if (!Windows().AskYesNo("Query", "Failed to receive files, connection was terminated. "
                                         "Retry?")) {
            ReportSuccess(end, called, counts);
        } else {
            SettleDeliveredMail(reached, counts);
        }
        return Outcome::Continue;
    case CallResult::TransferNotStarted:
        WriteLog("Failed to communicate with the modem, aborted");
        SettleDeliveredMail(reached, counts);
        return Outcome::Continue;
    case CallResult::LineNotReady:
        WriteLog("Unable to initialize modem, poll suspended");
        ClearStatusText();
        return Outcome::Stopped;
    case CallResult::NoConnection:
        WriteLog("No connection could be made");
        return Outcome::Continue;
    case CallResult::HandshakeFailed:
        WriteLog("Couldn't handshake with remote, connection was terminated");
        return Outcome::Continue;
    case CallResult::PasswordRefused:
        GiveUpOn(called, called + " refused our session password, check it on the Boss page",
                 counts);
        return Outcome::Continue;
    case CallResult::WrongSystem:
        GiveUpOn(called, called + " answered as another system, check its number on the Boss page",
                 counts);
        return Outcome::Continue;
    case CallResult::UserAbort:
        WriteLog("Transfer aborted by user");
        SettleDeliveredMail(reached, counts);
        return Outcome::Continue;
    case CallResult::SetupFailed:
        // This system's way could not be set up (a port that cannot be opened): the others
        // may still be reached.
        ClearStatusText();
        return Outcome::Continue;
    }
    return Outcome::Failed; // a value outside the enumeration
}

// Takes the next due entry, marks it called in this pass and being called; none when no entry is
// due. The entry's address and try count are copied out for the call.
std::optional<std::pair<std::string, int>> BeginCall()
{
    std::scoped_lock hold(ProcessLock());
    for (PollQueueEntry& entry : PollQueue()) {
        if (entry.due == 0)
            continue;
        entry.due = 0;
        return std::pair{std::string(FieldText(entry.address)), entry.tries};
    }
    return std::nullopt;
}

// Sets the state (and counts the try) of the entry with this address, if it is still queued.
void MarkEntry(const std::string& address, PollState state)
{
    std::scoped_lock hold(ProcessLock());
    for (PollQueueEntry& entry : PollQueue()) {
        if (!SameText(FieldText(entry.address), address))
            continue;
        entry.state = state;
        if (state == PollState::Calling)
            ++entry.tries;
        return;
    }
}

bool IsQueueEmpty()
{
    std::scoped_lock hold(ProcessLock());
    return PollQueue().Size() == 0;
}

// Whether another call is to come: an entry still due in this pass, or one with tries left.
bool IsCallLeft(std::uint16_t retryMax)
{
    std::scoped_lock hold(ProcessLock());
    return std::any_of(PollQueue().begin(), PollQueue().end(), [&](const PollQueueEntry& entry) {
        return entry.due != 0 || entry.tries < retryMax;
    });
}

void MarkAllDue()
{
    std::scoped_lock hold(ProcessLock());
    for (PollQueueEntry& entry : PollQueue())
        entry.due = 1;
}

// A new pass: every entry is due again, and those out of tries leave the queue; gives how many
// left it.
int BeginPass(std::uint16_t retryMax)
{
    std::vector<std::string> removed;
    {
        std::scoped_lock hold(ProcessLock());
        for (PollQueueEntry& entry : PollQueue())
            entry.due = 1;
        PollQueue().DeleteIf([&](const PollQueueEntry& entry) {
            if (entry.tries < retryMax || entry.state == PollState::Calling)
                return false;
            removed.emplace_back(FieldText(entry.address));
            return true;
        });
    }
    for (const std::string& address : removed) {
        WriteLog("%s has been removed from the pollqueue", address.c_str());
        Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
    }
    return static_cast<int>(removed.size());
}

// The pause between calls; false when the user stopped polling during it.
bool PauseBetweenCalls(const PollTiming& timing, std::uint16_t seconds)
{
    for (std::uint16_t i = 0; i < seconds; ++i) {
        if (AbortFlag()) {
            WriteLog("Polling has been stopped on request of user");
            return false;
        }
        SleepMilliseconds(static_cast<unsigned>(timing.tick.count()));
    }
    return true;
}

// Counts the files the call stored and the system, if it answered.
void CountCall(const std::string& called, const CallEnd& end,
               const std::set<std::string>& filesBefore, const std::string& incoming,
               PollRunCounts& counts)
{
    for (const std::string& name : FilesIn(incoming))
        counts.filesReceived += filesBefore.contains(name) ? 0 : 1;
    if (!end.remoteAddresses.empty() &&
        std::find(counts.systems.begin(), counts.systems.end(), called) == counts.systems.end())
        counts.systems.push_back(called);
}

RunEnd EndRun(RunEnd end, const PollRunCounts& counts, FinishedBox box)
{
    Configuration configuration = SettingsSnapshot().configuration;
    const std::string& sound =
        end == RunEnd::Finished ? configuration.soundFinished : configuration.soundAborted;
    PlaySound(sound, SoundPlay::WhenEnabled);
    WriteLog("Polling has been finished");
    switch (end) {
    case RunEnd::Finished:
        ShowInformation(box == FinishedBox::Plain
                            ? "Polling is finished"
                            : "Polling is finished: " + PollRunSummary(counts));
        break;
    case RunEnd::Stopped:
        AbortFlag() = true;
        StartRequest() = false;
        ShowWarning("Polling is finished");
        break;
    case RunEnd::Failed:
        AbortFlag() = true;
        ClearPollQueue();
        ShowError("Polling is finished");
        break;
    }
    return end;
}

} // namespace

RunEnd RunPolling(const PollTiming& timing, const CallOptions& callOptions)
{
    PollRunCounts ignored;
    return RunPolling(timing, callOptions, ignored);
}

RunEnd RunPolling(const PollTiming& timing, const CallOptions& callOptions, PollRunCounts& counts,
                  FinishedBox box)
{
    counts = {};
    const std::string incoming = SettingsSnapshot().configuration.dirIncoming;
    const std::set<std::string> mailBefore = MailFilesIn(incoming);
    StartRequest() = false;
    AbortFlag() = false;
    (void)RemoveStalePartials(SettingsSnapshot().configuration.dirIncoming, CurrentTime());
    MarkAllDue();
    for (;;) {
        std::optional<std::pair<std::string, int>> next = BeginCall();
        if (!next) {
            counts.dropped += BeginPass(SettingsSnapshot().configuration.modemRetryMax);
            next = BeginCall();
        }
        if (!next)
            return EndRun(RunEnd::Finished, counts, box);
        if (AbortFlag()) {
            StartRequest() = false;
            return EndRun(RunEnd::Stopped, counts, box);
        }
        const std::string& address = next->first;
        if (std::optional<std::string> reason = ReasonNotToCall(SettingsSnapshot(), address)) {
            GiveUpOn(address, *reason, counts);
            continue;
        }
        Windows().Send(Window::StatusPage, WMP_STATUS_CLEAR);
        SendList().DeleteAll();
        MarkEntry(address, PollState::Calling);
        Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
        const std::set<std::string> filesBefore = FilesIn(incoming);
        CallEnd end = CallSystem(address, next->second + 1, callOptions);
        MarkEntry(address, PollState::Pending);
        Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);

        counts.filesSent += CountSent(SendList());
        counts.mailReceived = counts.mailReceived || MailFilesIn(incoming) != mailBefore;
        CountCall(address, end, filesBefore, incoming, counts);
        Outcome outcome = ActOnCallEnd(address, end, counts);
        if (outcome == Outcome::Stopped)
            return EndRun(RunEnd::Stopped, counts, box);
        if (outcome == Outcome::Failed)
            return EndRun(RunEnd::Failed, counts, box);
        PostQueueChanges();
        if (IsQueueEmpty()) {
            WriteLog("Everybody is polled");
            return EndRun(RunEnd::Finished, counts, box);
        }
        const Configuration configuration = SettingsSnapshot().configuration;
        if (IsCallLeft(configuration.modemRetryMax) &&
            !PauseBetweenCalls(timing, configuration.modemRetryDelay))
            return EndRun(RunEnd::Stopped, counts, box);
    }
}

void PollThreadMain(const PollTiming& timing, const CallOptions& callOptions)
{
    for (;;) {
        // A run stopped by the program's end clears the start request: the terminate flag must
        // still end the idle wait.
        while (!StartRequest() && !TerminateFlag())
            SleepMilliseconds(static_cast<unsigned>(timing.tick.count()));
        if (TerminateFlag())
            return;
        PollRunCounts counts;
        (void)RunPolling(timing, callOptions, counts, FinishedBox::WithSummary);
        // The desktop starts the toss command as its menu does, in a window of its own.
        if (counts.mailReceived && SettingsSnapshot().configuration.optionTossAfterCall != 0)
            Windows().Post(Window::Main, WMP_TOSS_REQUEST);
    }
}

namespace {

// The one poll thread and the cut that ends its call at the program's end; the cut outlives the
// thread that watches it.
struct PollThreadOwner {
    std::unique_ptr<LineCut> cut;
    std::optional<WorkerThread> thread;
};

PollThreadOwner& ThePollThread()
{
    static PollThreadOwner owner;
    return owner;
}

} // namespace

void openPollThread(PollTiming timing, CallOptions callOptions)
{
    PollThreadOwner& owner = ThePollThread();
    owner.thread.reset(); // only one poll thread: a second start first waits for the first
    owner.cut = std::make_unique<LineCut>();
    if (callOptions.lineCut == nullptr)
        callOptions.lineCut = owner.cut.get();
    owner.thread =
        WorkerThread::Start([timing, callOptions] { PollThreadMain(timing, callOptions); });
    if (!owner.thread)
        ShowError("The thread could not be created (openPollThread)");
}

void ClosePollThread()
{
    TerminateFlag() = true;
    StartRequest() = true;
    AbortFlag() = true;
    if (ThePollThread().cut)
        ThePollThread().cut->Cut();
}

bool HasPollThreadEnded()
{
    const std::optional<WorkerThread>& thread = ThePollThread().thread;
    return !thread || thread->HasEnded();
}

void JoinPollThread() { ThePollThread().thread.reset(); }
