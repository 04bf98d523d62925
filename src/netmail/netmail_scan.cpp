#include "netmail/netmail_scan.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "core/fixed_text.h"
#include "core/format_text.h"
#include "core/log.h"
#include "netmail/held_mail.h"
#include "platform/directory_search.h"
#include "platform/process_lock.h"
#include "platform/thread.h"
#include "platform/window_port.h"

namespace {

// Serialises whole scans; separate from ProcessLock(), which a scan must not hold across boxes.
std::mutex& ScanLock()
{
    static std::mutex lock;
    return lock;
}

const BossInfo* FindBossByAddress(const BossTable& bosses, const NetAddress& address)
{
    for (const BossInfo& boss : bosses) {
        if (SameNetAddress(boss.bossAddress, address))
            return &boss;
    }
    return nullptr;
}

const BossInfo* FindBossByRoute(const BossTable& bosses, const NetAddress& address)
{
    for (const BossInfo& boss : bosses) {
        if (boss.InUse() && MatchRouteTo(address, FieldText(boss.routeTo)))
            return &boss;
    }
    return nullptr;
}

// Crash mail, requests and attaches for a node that is none of our bosses go to it directly.
BossInfo DirectDestination(const NetAddress& origin, const NetAddress& destination)
{
    BossInfo direct{};
    direct.bossAddress = destination;
    direct.pointAddress = origin;
    SetField(direct.bossAddressString, FormatNetAddress(destination));
    SetField(direct.pointAddressString, FormatNetAddress(origin));
    return direct;
}

void RouteMessage(const Settings& settings, MailQueueList& queue, const std::string& msgName,
                  const StoredMessage& message, const MessageRoute& route)
{
    const Configuration& configuration = settings.configuration;
    MailKind kind = MailKindOf(message.header.attribute);
    NetAddress destination = route.destination;
    switch (kind) {
    case MailKind::FileRequest:
    case MailKind::FileAttach:
    case MailKind::Crash: {
        destination.point = 0;
        const BossInfo* boss = FindBossByAddress(settings.bossTable, destination);
        BossInfo target = boss != nullptr ? *boss : DirectDestination(route.origin, destination);
        QueueStoredMessage(queue, configuration, msgName, message.header, target, kind,
                           route.action);
        return;
    }
    case MailKind::Normal: {
        const BossInfo* boss = FindBossByRoute(settings.bossTable, destination);
        if (boss != nullptr) {
            QueueStoredMessage(queue, configuration, msgName, message.header, *boss, kind,
                               AttachAction::Keep);
            return;
        }
        ShowWarning(FormatText("I have a message but don't know where to send it to. Maybe you "
                               "can figure it out yourself. It's message %s addressed to %s",
                               msgName.c_str(), FormatNetAddress(destination).c_str()));
        return;
    }
    }
}

// Scans started and not yet finished.
std::atomic<int>& RunningScans()
{
    static std::atomic<int> count{0};
    return count;
}

// The scan threads not joined yet.
std::vector<WorkerThread>& ScanThreads()
{
    static std::vector<WorkerThread> threads;
    return threads;
}

std::mutex& ScanThreadsLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void BuildMailQueue(const Settings& settings, MailQueueList& queue)
{
    std::string directory(settings.configuration.dirNetmail);
    WriteLog("Searching for outgoing mail");
    std::vector<std::string> names = FindPlainFiles(directory, "*.MSG");
    if (names.empty()) {
        ShowInformation(FormatText("No netmail to send (%s*.MSG)", directory.c_str()));
        return;
    }
    MessageDirectory netmail(directory);
    for (const std::string& name : names) {
        StoredMessage message;
        MessageRoute route;
        if (netmail.Load(name, message) != LoadResult::Ok ||
            !DecodeMessageRoute(message.header, message.text, settings.bossTable, route)) {
            ShowWarning(FormatText("Error reading %s", netmail.PathOf(name).c_str()));
            continue;
        }
        if (!IsOutgoing(message.header.attribute, route.destination, settings.bossTable))
            continue;
        RouteMessage(settings, queue, name, message, route);
    }
}

bool PackNetmail()
{
    std::scoped_lock oneScanAtATime(ScanLock());
    Settings settings = SettingsSnapshot();
    MailQueueList fresh;
    bool haveDirectory = settings.configuration.dirNetmail[0] != '\0';
    if (haveDirectory) {
        BuildMailQueue(settings, fresh);
        MarkHeldPackets(fresh, ReadHeldDestinations());
    }
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().Swap(fresh);
    }
    if (!haveDirectory) {
        WriteLog("No netmail-directory specified, suspended");
        return false;
    }
    WriteOutbound(settings);
    return true;
}

void MainPackNetmail()
{
    if (PackNetmail())
        Windows().Send(Window::Main, WMP_PACK_FINISHED);
}

bool openPackNetmailThread()
{
    ++RunningScans();
    std::optional<WorkerThread> thread = WorkerThread::Start([] {
        MainPackNetmail();
        --RunningScans();
    });
    if (thread) {
        std::scoped_lock hold(ScanThreadsLock());
        std::erase_if(ScanThreads(), [](const WorkerThread& done) { return done.HasEnded(); });
        ScanThreads().push_back(std::move(*thread));
        return true;
    }
    --RunningScans();
    ShowError("The thread could not be created (openPackNetmailThread)");
    return false;
}

void JoinPackNetmailThreads()
{
    std::vector<WorkerThread> threads;
    {
        std::scoped_lock hold(ScanThreadsLock());
        threads.swap(ScanThreads());
    }
    for (WorkerThread& thread : threads)
        thread.Join();
}

bool IsPackNetmailRunning() { return RunningScans() > 0; }
