#include "poll/poll_thread.h"

#include <memory>
#include <mutex>
#include <optional>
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
#include "session/call_driver.h"
#include "session/emsi_handshake.h"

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

// The remote's addresses as the queues hold them: the domain cut off, ".0" for a node.
std::vector<std::string> RemoteAddresses()
{
    EmsiData remote{};
    (void)GetRemoteEmsiData(remote);
    std::vector<std::string> addresses;
    for (const auto& aka : remote.akas) {
        if (FieldText(aka).empty())
            break;
        addresses.push_back(NormaliseRemoteAddress(FieldText(aka)));
    }
    return addresses;
}

// Settles the mail that reached the remote: its messages are marked sent (or removed), its attached
// files handled, and what went is not offered again.
void SettleMail(const std::vector<std::string>& addresses)
{
    std::vector<std::string> reached;
    {
        std::scoped_lock hold(ProcessLock());
        MailQueueList& mail = MailQueue();
        for (MailQueuePacket* packet = mail.First(); packet != nullptr;
             packet = mail.Next(packet)) {
            for (const std::string& address : addresses) {
                if (SameWrittenAddress(address, FieldText(packet->bossAddressString)))
                    reached.emplace_back(FieldText(packet->bossAddressString));
            }
        }
    }
    Configuration configuration = SettingsSnapshot().configuration;
    for (const std::string& address : reached)
        UpdateMailStatus(configuration, address, SendList());
    PurgeMailQueue();
    ForgetDeliveredOutbound(SendList());
}

// A call that broke off may still have delivered files: they are settled as after a successful
// call, so that a retry does not send them again. Nothing else of the call is touched.
void SettleDeliveredMail()
{
    if (HasSentAny(SendList()))
        SettleMail(RemoteAddresses());
}

// Whether the mail queue still holds mail for the system at this address.
bool HasMailFor(std::string_view address)
{
    std::scoped_lock hold(ProcessLock());
    MailQueueList& mail = MailQueue();
    for (MailQueuePacket* packet = mail.First(); packet != nullptr; packet = mail.Next(packet)) {
        if (SameWrittenAddress(address, FieldText(packet->bossAddressString)))
            return true;
    }
    return false;
}

// Settles the mail that reached the remote and takes the systems it presented off the queue,
// but those whose mail is still queued; gives how many left it.
int HandleSuccess()
{
    std::vector<std::string> addresses = RemoteAddresses();
    SettleMail(addresses);

    int reached = 0;
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    PollQueueEntry* entry = queue.First();
    while (entry != nullptr) {
        PollQueueEntry* next = queue.Next(entry);
        for (const std::string& address : addresses) {
            if (SameWrittenAddress(address, FieldText(entry->address)) &&
                !HasMailFor(FieldText(entry->address))) {
                queue.Delete(entry);
                ++reached;
                break;
            }
        }
        entry = next;
    }
    return reached;
}

enum class Outcome { Continue, Stopped, Failed };

// A call is complete only when no mail for the called system stayed behind.
void ReportSuccess(const std::string& called, PollRunCounts& counts)
{
    counts.reached += HandleSuccess();
    if (HasMailFor(called))
        WriteLog("Mail for %s was not sent, it stays queued", called.c_str());
    else
        WriteLog("Transfer successfull");
}

Outcome ActOnCallResult(CallResult result, const std::string& called, PollRunCounts& counts)
{
    switch (result) {
    case CallResult::Success: ReportSuccess(called, counts); return Outcome::Continue;
    case CallResult::SendFailed:
        WriteLog("Failed to send files, connection was terminated");
        SettleDeliveredMail();
        return Outcome::Continue;
    case CallResult::ReceiveFailed:
        WriteLog("Failed to receive files, connection was terminated");
        if (!Windows().AskYesNo("Query", "Failed to receive files, connection was terminated. "
                                         "Retry?")) {
            ReportSuccess(called, counts);
        } else {
            SettleDeliveredMail();
        }
        return Outcome::Continue;
    case CallResult::ZModemTimeout:
        WriteLog("Failed to communicate with the modem, aborted");
        SettleDeliveredMail();
        return Outcome::Continue;
    case CallResult::ModemInitFailed:
        WriteLog("Unable to initialize modem, poll suspended");
        ClearStatusText();
        return Outcome::Stopped;
    case CallResult::NoConnection:
        WriteLog("No connection could be made");
        return Outcome::Continue;
    case CallResult::HandshakeFailed:
        WriteLog("Couldn't handshake with remote, connection was terminated");
        return Outcome::Continue;
    case CallResult::UserAbort:
        WriteLog("Transfer aborted by user");
        SettleDeliveredMail();
        return Outcome::Continue;
    case CallResult::SetupFailed:
        // This system's way could not be set up (a port that cannot be opened): the others
        // may still be reached.
        ClearStatusText();
        return Outcome::Continue;
    }
    WriteLog("This message shouldn't be displayed because it means there is really something "
             "wrong.");
    ClearStatusText();
    return Outcome::Failed;
}

// Takes the next due entry, marks it called in this pass and being called; none when no entry is
// due. The entry's address and try count are copied out for the call.
std::optional<std::pair<std::string, int>> BeginCall()
{
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry)) {
        if (entry->due == 0)
            continue;
        entry->due = 0;
        return std::pair{std::string(FieldText(entry->address)), entry->tries};
    }
    return std::nullopt;
}

// Sets the state (and counts the try) of the entry with this address, if it is still queued.
void MarkEntry(const std::string& address, PollState state)
{
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry)) {
        if (!SameText(FieldText(entry->address), address))
            continue;
        entry->state = state;
        if (state == PollState::Calling)
            ++entry->tries;
        return;
    }
}

// Takes the entry with this address off the queue; gives how many left it.
int RemoveEntry(const std::string& address)
{
    {
        std::scoped_lock hold(ProcessLock());
        PollQueueList& queue = PollQueue();
        PollQueueEntry* entry = queue.First();
        while (entry != nullptr && !SameText(FieldText(entry->address), address))
            entry = queue.Next(entry);
        if (entry == nullptr)
            return 0;
        queue.Delete(entry);
    }
    WriteLog("%s has been removed from the pollqueue", address.c_str());
    Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
    return 1;
}

bool IsQueueEmpty()
{
    std::scoped_lock hold(ProcessLock());
    return PollQueue().First() == nullptr;
}

void MarkAllDue()
{
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry))
        entry->due = 1;
}

// A new pass: every entry is due again, and those out of tries leave the queue; gives how many
// left it.
int BeginPass(std::uint16_t retryMax)
{
    std::vector<std::string> removed;
    {
        std::scoped_lock hold(ProcessLock());
        PollQueueList& queue = PollQueue();
        PollQueueEntry* entry = queue.First();
        while (entry != nullptr) {
            PollQueueEntry* next = queue.Next(entry);
            entry->due = 1;
            if (entry->tries >= retryMax && entry->state != PollState::Calling) {
                removed.emplace_back(FieldText(entry->address));
                queue.Delete(entry);
            }
            entry = next;
        }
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

RunEnd EndRun(RunEnd end)
{
    Configuration configuration = SettingsSnapshot().configuration;
    const std::string& sound =
        end == RunEnd::Finished ? configuration.soundFinished : configuration.soundAborted;
    PlaySound(sound, SoundPlay::WhenEnabled);
    WriteLog("Polling has been finished");
    switch (end) {
    case RunEnd::Finished: ShowInformation("Polling is finished"); break;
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

RunEnd RunPolling(const PollTiming& timing, const CallOptions& callOptions, PollRunCounts& counts)
{
    counts = {};
    StartRequest() = false;
    AbortFlag() = false;
    MarkAllDue();
    for (;;) {
        std::optional<std::pair<std::string, int>> next = BeginCall();
        if (!next) {
            counts.dropped += BeginPass(SettingsSnapshot().configuration.modemRetryMax);
            next = BeginCall();
        }
        if (!next)
            return EndRun(RunEnd::Finished);
        if (AbortFlag()) {
            StartRequest() = false;
            return EndRun(RunEnd::Stopped);
        }
        const std::string& address = next->first;
        if (std::optional<std::string> reason = ReasonNotToCall(SettingsSnapshot(), address)) {
            WriteLog("%s", reason->c_str());
            counts.dropped += RemoveEntry(address);
            continue;
        }
        Windows().Send(Window::StatusPage, WMP_STATUS_CLEAR);
        SendList().DeleteAll();
        MarkEntry(address, PollState::Calling);
        Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);
        CallResult result = CallSystem(address, next->second + 1, callOptions);
        MarkEntry(address, PollState::Pending);
        Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED);

        counts.filesSent += CountSent(SendList());
        Outcome outcome = ActOnCallResult(result, address, counts);
        if (outcome == Outcome::Stopped)
            return EndRun(RunEnd::Stopped);
        if (outcome == Outcome::Failed)
            return EndRun(RunEnd::Failed);
        PostQueueChanges();
        if (IsQueueEmpty()) {
            WriteLog("Everybody is polled");
            return EndRun(RunEnd::Finished);
        }
        if (!PauseBetweenCalls(timing, SettingsSnapshot().configuration.modemRetryDelay))
            return EndRun(RunEnd::Stopped);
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
        (void)RunPolling(timing, callOptions);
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
