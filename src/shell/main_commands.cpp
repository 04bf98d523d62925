#include "shell/main_commands.h"

#include <QCoreApplication>
#include <QTimer>

#include "core/poll_flags.h"
#include "netmail/netmail_scan.h"
#include "poll/poll_queue.h"
#include "poll/poll_thread.h"
#include "ui/netmail/file_order_dialog.h"
#include "ui/netmail/manager_dialog.h"
#include "ui/nodelist/browse_dialog.h"
#include "ui/poll/poll_queue_dialog.h"
#include "ui/session/emsi_info_window.h"
#include "ui/settings/settings_notebook.h"

static const MenuBarEntry kMenuBar[] = {
    {CommandId::Global, "~Global"},
    {CommandId::Mailer, "~Mailer"},
    {CommandId::Control, "~Control"},
};

static const MenuCommand kCommands[] = {
    {CommandId::Global, CommandId::Setup, "~Setup", true},
    {CommandId::Global, CommandId::RescanMailQueue, "~Rescan mail queue", true},
    {CommandId::Global, CommandId::SearchInNodelist, "Searc~h in nodelist", true},
    {CommandId::Global, CommandId::About, "~About", false},
    {CommandId::Global, CommandId::Quit, "~Quit", false},
    {CommandId::Mailer, CommandId::ChangePollQueue, "~Change poll queue", false},
    {CommandId::Mailer, CommandId::ClearPollQueue, "C~lear poll queue", true},
    {CommandId::Mailer, CommandId::ContinuePolling, "C~ontinue polling", false},
    {CommandId::Mailer, CommandId::StopPolling, "~Stop polling", false},
    {CommandId::Mailer, CommandId::AbortPolling, "~Abort polling", true},
    {CommandId::Mailer, CommandId::SendAllMailToBosses, "Send all mail to ~bosses", false},
    {CommandId::Mailer, CommandId::PollAllBosses, "~Poll all bosses", false},
    {CommandId::Mailer, CommandId::SendAllMail, "Send all ~mail", false},
    {CommandId::Control, CommandId::TransmitFile, "~Transmit file", false},
    {CommandId::Control, CommandId::RequestFile, "~Request file", true},
    {CommandId::Control, CommandId::SendAreaMgrRequest, "Send ~AreaMgr request", false},
    {CommandId::Control, CommandId::SendFileMgrRequest, "Send ~FileMgr request", true},
    {CommandId::Control, CommandId::TossTheMail, "T~oss the mail", false},
};

std::span<const MenuBarEntry> MenuBarEntries() { return kMenuBar; }

std::span<const MenuCommand> MenuCommands() { return kCommands; }

QKeySequence CommandShortcut(CommandId id)
{
    switch (id) {
    case CommandId::PollAllBosses: return QKeySequence(Qt::CTRL | Qt::Key_P);
    case CommandId::SendAllMail: return QKeySequence(Qt::CTRL | Qt::Key_M);
    case CommandId::RescanMailQueue: return QKeySequence(Qt::Key_F5);
    case CommandId::Setup: return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case CommandId::Quit: return QKeySequence(Qt::CTRL | Qt::Key_Q);
    default: return {};
    }
}

QString MenuText(const char* text)
{
    QString qtText = QString::fromLatin1(text);
    qtText.replace(QLatin1Char('~'), QLatin1Char('&'));
    return qtText;
}

// How often a command that waits for a scan looks again.
static constexpr int kScanWaitMilliseconds = 50;

void AfterRunningScans(std::function<void()> work)
{
    if (!IsPackNetmailRunning()) {
        work();
        return;
    }
    QTimer::singleShot(kScanWaitMilliseconds, qApp,
                       [work = std::move(work)]() mutable { AfterRunningScans(std::move(work)); });
}

MainActions ProgramActions()
{
    MainActions actions;
    actions.openPollThread = [](QWidget* owner) {
        CallOptions callOptions;
        callOptions.showRemote = EmsiInfoPoster(owner);
        openPollThread({}, callOptions);
    };
    actions.openPackNetmailThread = [] { (void)openPackNetmailThread(); };
    actions.openSettingsNotebook = OpenSettingsNotebook;
    actions.clearPollQueue = ClearPollQueue;
    actions.continuePolling = ContinuePolling;
    actions.stopPolling = StopPolling;
    actions.abortPolling = AbortPolling;
    auto afterScan = [](void (*queue)()) {
        return [queue] {
            AfterRunningScans([queue] {
                ScanBeforePolling();
                queue();
            });
        };
    };
    actions.queueBossesWithMail = afterScan(QueueBossesWithMail);
    actions.queueAllBosses = afterScan(QueueAllBosses);
    actions.queueAllMail = afterScan(QueueAllMail);
    actions.changePollQueue = RunPollQueueDialog;
    actions.searchInNodelist = [](QWidget* owner) {
        NodelistChoice ignored{};
        (void)RunBrowseDialog(owner, ignored);
    };
    actions.transmitFile = [](QWidget* owner) {
        RunFileOrderDialog(owner, FileOrderKind::Transmit);
    };
    actions.requestFile = [](QWidget* owner) { RunFileOrderDialog(owner, FileOrderKind::Request); };
    actions.sendAreaMgrRequest = [](QWidget* owner) { RunManagerDialog(owner, Manager::AreaMgr); };
    actions.sendFileMgrRequest = [](QWidget* owner) { RunManagerDialog(owner, Manager::FileMgr); };
    actions.terminatePolling = [] {
        TerminateFlag() = true;
        ContinuePolling();
    };
    return actions;
}
