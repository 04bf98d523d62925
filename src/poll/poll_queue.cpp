#include "poll/poll_queue.h"

#include <mutex>
#include <optional>

#include "address/net_address.h"
#include "core/configuration.h"
#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "netmail/netmail_scan.h"
#include "outbound/outbound_root.h"
#include "outbound/outbound_scan.h"
#include "platform/process_lock.h"
#include "platform/window_port.h"

PollQueueList& PollQueue()
{
    static PollQueueList queue;
    return queue;
}

static void TellPollQueuePage() { Windows().Post(Window::PollQueuePage, WMP_POLLQUEUE_CHANGED); }

// Appends the entry under the lock; false when the address was queued already.
static bool AppendEntry(std::string_view address)
{
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    for (const PollQueueEntry& entry : queue) {
        if (SameText(FieldText(entry.address), address))
            return false;
    }
    PollQueueEntry entry{};
    SetField(entry.address, address);
    entry.tries = 0;
    entry.state = PollState::Pending;
    entry.due = 1;
    queue.Add(entry);
    return true;
}

void AddToPollQueue(std::string_view address)
{
    if (AppendEntry(address))
        TellPollQueuePage();
}

// Adds each address, posting once per address actually added; the lock is not held while posting.
static void AddAll(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses)
        AddToPollQueue(address);
}

std::vector<std::string>
BossesWithMail(const std::function<bool(const BossInfo&, const MailQueuePacket&)>& matches)
{
    BossTable bosses = SettingsSnapshot().bossTable;
    std::vector<std::string> addresses;
    std::scoped_lock hold(ProcessLock());
    for (const MailQueuePacket& packet : MailQueue()) {
        if (packet.held)
            continue;
        for (const BossInfo& boss : bosses) {
            if (matches(boss, packet)) {
                addresses.emplace_back(FieldText(boss.bossAddressString));
                break;
            }
        }
    }
    return addresses;
}

void ScanBeforePolling()
{
    {
        std::scoped_lock hold(ProcessLock());
        PollQueueList& queue = PollQueue();
        for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry)) {
            if (entry->state == PollState::Calling)
                return;
        }
    }
    (void)PackNetmail(); // without a netmail directory there is nothing to add
}

void QueueBossesWithMail()
{
    AddAll(BossesWithMail([](const BossInfo& boss, const MailQueuePacket& packet) {
        return SameNetAddress(boss.bossAddress, packet.bossAddress);
    }));
    StartRequest() = true;
}

void QueueAllMail()
{
    std::vector<std::string> addresses;
    {
        std::scoped_lock hold(ProcessLock());
        for (const MailQueuePacket& packet : MailQueue()) {
            if (!packet.held)
                addresses.emplace_back(FieldText(packet.bossAddressString));
        }
    }
    if (std::optional<BsoRoot> root = OutboundRoot(SettingsSnapshot())) {
        for (const NetAddress& system : SystemsWithOutboundMail(*root))
            addresses.push_back(FormatNetAddress(system));
    }
    AddAll(addresses);
    StartRequest() = true;
}

void QueueAllBosses()
{
    std::vector<std::string> addresses;
    for (const BossInfo& boss : SettingsSnapshot().bossTable) {
        if (boss.InUse())
            addresses.emplace_back(FieldText(boss.bossAddressString));
    }
    AddAll(addresses);
    StartRequest() = true;
}

void ContinuePolling() { StartRequest() = true; }

void ClearPollQueue()
{
    {
        std::scoped_lock hold(ProcessLock());
        PollQueue().DeleteIf(
            [](const PollQueueEntry& entry) { return entry.state != PollState::Calling; });
    }
    TellPollQueuePage();
}

void StopPolling()
{
    ClearPollQueue();
    TellPollQueuePage();
}

void AbortPolling()
{
    AbortFlag() = true;
    StartRequest() = false;
}
