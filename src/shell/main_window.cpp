#include "shell/main_window.h"

#include <array>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/poll_flags.h"
#include "core/program_version.h"
#include "core/send_list.h"
#include "core/sound.h"
#include "core/temp_directory.h"
#include "shell/about_dialog.h"
#include "shell/log_page.h"
#include "shell/notices.h"
#include "shell/pictures.h"
#include "shell/program_tray.h"
#include "shell/qt_window_port.h"
#include "shell/queue_pages.h"
#include "shell/startup.h"
#include "shell/status_page.h"
#include "shell/toss_command.h"
#include "ui/kit/window_memory.h"
#include "ui/settings/first_run_wizard.h"

static constexpr int kClosingGraceMilliseconds = 2000;
static const QString kGeometryKey = QStringLiteral("mainWindow");

namespace {

const char* const kFocusWithin = "focusWithin";

// A page's frame: a thin border, drawn in the highlight colour while the focus is in the page.
class PageFrame : public QFrame {
public:
    explicit PageFrame(QWidget* parent)
        : QFrame(parent)
    {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        if (!property(kFocusWithin).toBool())
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// A page in its frame and nothing else.
template <typename Page> Page* AddFramedPage(QSplitter* splitter, Page* page)
{
    auto* frame = new PageFrame(splitter);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    splitter->addWidget(frame);
    return page;
}

QSplitter* AddSplitter(QSplitter* parent, const QString& name)
{
    auto* splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setObjectName(name);
    splitter->setChildrenCollapsible(false);
    parent->addWidget(splitter);
    return splitter;
}

// Ends the message loop unconditionally: QCoreApplication::quit() would first ask the windows to
// close, and the main window answers that with its closing steps.
void EndMessageLoop() { QCoreApplication::exit(0); }

void RunAction(const std::function<void()>& action)
{
    if (action)
        action();
}

void RunAction(const WindowAction& action, QWidget* owner)
{
    if (action)
        action(owner);
}

} // namespace

MainWindow::MainWindow(QtWindowPort& port, MainActions actions)
    : port_(port)
    , actions_(std::move(actions))
    , scheduler_([this] { RunAction(actions_.queueAllBosses); })
{
    setWindowTitle(QString::fromLatin1(kMainWindowClass));
    setWindowIcon(ProgramIcon());
    CreateMenu();
    autopollTimer_.setSingleShot(true);
    connect(&autopollTimer_, &QTimer::timeout, this, &MainWindow::StartupPoll);
    if (!RestoreGeometry(*this, kGeometryKey))
        resize(FitToScreen({800, 600}));
    CreatePages();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<ProgramTray>(*this, [this](CommandId id) { Dispatch(id); });
        tray_->Icon().show();
    }
    StartWork();
}

MainWindow::~MainWindow()
{
    RememberGeometry(*this, kGeometryKey);
    for (const QSplitter* splitter : splitters_)
        RememberSplitter(*splitter, kGeometryKey);
    for (Window window : {Window::Main, Window::MailQueuePage, Window::PollQueuePage,
                          Window::StatusPage, Window::LogPage})
        port_.Unregister(window);
    port_.SetBoxOwner(nullptr);
    port_.SetNoticeHandler({});
}

// The client area: the mail and poll queues above, status and log below, first in the quarters
// the pages were made for (three quarters of the width for the mail queue), then where the user
// drags the splitters.
void MainWindow::CreatePages()
{
    auto* rows = new QSplitter(Qt::Vertical, this);
    rows->setObjectName(QStringLiteral("rows"));
    rows->setChildrenCollapsible(false);
    QSplitter* queues = AddSplitter(rows, QStringLiteral("queues"));
    mailQueuePage_ = AddFramedPage(queues, new MailQueuePage);
    pollQueuePage_ = AddFramedPage(queues, new PollQueuePage);
    pollQueuePage_->SetDispatch([this](CommandId id) { Dispatch(id); });
    QSplitter* activity = AddSplitter(rows, QStringLiteral("activity"));
    statusPage_ = AddFramedPage(activity, new StatusPage);
    // No call runs yet: an abort asked for before must not stop the first one.
    AbortFlag() = false;
    logPage_ = AddFramedPage(activity, new LogPage);
    setCentralWidget(rows);
    const int w = width();
    const int h = height();
    rows->setSizes({h / 2, h / 2});
    queues->setSizes({3 * w / 4, w / 4});
    activity->setSizes({w / 2, w / 2});
    splitters_ = {rows, queues, activity};
    for (QSplitter* splitter : splitters_)
        (void)RestoreSplitter(*splitter, kGeometryKey);
    ArrangeFocus();
}

// Tab goes through the pages as they are seen, left to right and top down (the status page takes
// no focus); the page holding the focus shows it in its frame.
void MainWindow::ArrangeFocus()
{
    // Tab leaves the poll queue instead of walking its cells; the arrows move in it.
    pollQueuePage_->View().setTabKeyNavigation(false);
    setTabOrder(&mailQueuePage_->View(), &pollQueuePage_->View());
    setTabOrder(&pollQueuePage_->View(), &logPage_->Lines());
    setTabOrder(&logPage_->Lines(), &logPage_->JumpToNewest());
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (const QSplitter* splitter : {splitters_[1], splitters_[2]}) {
            for (int i = 0; i < splitter->count(); ++i) {
                QWidget* frame = splitter->widget(i);
                const bool within = now != nullptr && frame->isAncestorOf(now);
                if (frame->property(kFocusWithin).toBool() == within)
                    continue;
                frame->setProperty(kFocusWithin, within);
                frame->update();
            }
        }
    });
}

void MainWindow::CreateMenu()
{
    for (const MenuBarEntry& entry : MenuBarEntries()) {
        QMenu* menu = menuBar()->addMenu(MenuText(entry.text));
        for (const MenuCommand& command : MenuCommands()) {
            if (command.menu != entry.id)
                continue;
            QAction* action = menu->addAction(MenuText(command.text));
            action->setData(static_cast<int>(command.id));
            action->setShortcut(CommandShortcut(command.id));
            CommandId id = command.id;
            connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
            if (command.separatorAfter)
                menu->addSeparator();
        }
    }
}

void MainWindow::StartWork()
{
    port_.SetBoxOwner(this);
    port_.SetNoticeHandler([this](BoxKind kind, const QString& text) {
        if (tray_)
            tray_->SetState(kind == BoxKind::Error ? ProgramTray::State::Error
                                                   : ProgramTray::State::Idle);
        ShowNotice(*this, tray_ ? &tray_->Icon() : nullptr, kind, text);
    });
    port_.Register(Window::Main, this,
                   [this](WindowMessage message, const std::string&) { HandleMessage(message); });
    port_.Register(Window::MailQueuePage, mailQueuePage_,
                   [page = mailQueuePage_](WindowMessage message, const std::string&) {
                       if (message == WMP_MAILQUEUE_CHANGED)
                           page->Rebuild();
                   });
    port_.Register(Window::PollQueuePage, pollQueuePage_,
                   [page = pollQueuePage_](WindowMessage message, const std::string&) {
                       if (message == WMP_POLLQUEUE_CHANGED)
                           page->Rebuild();
                   });
    port_.Register(Window::LogPage, logPage_,
                   [page = logPage_](WindowMessage message, const std::string& text) {
                       if (message == WMP_LOG_LINE)
                           page->AddLine(text);
                   });

    WriteLog("%s", "");
    WriteLog("Osgrave Tidewell/2 version %s started. (%s)", kProgramVersion, __DATE__ " " __TIME__);
    SendList().DeleteAll();
    port_.Register(Window::StatusPage, statusPage_,
                   [this, page = statusPage_](WindowMessage message, const std::string&) {
                       page->Handle(message);
                       if (message == WMP_STATUS_CLEAR && tray_)
                           tray_->SetState(ProgramTray::State::Calling);
                   });
    RunAction(actions_.openPollThread, this);
    TruncateLog(LogTruncationOf(SettingsSnapshot().configuration));
    scheduler_.SetSchedule(PollScheduleOf(SettingsSnapshot().configuration));
    if (SettingsSnapshot().configuration.dirTemp.empty())
        return;
    ClearTempDirectory();
    QMetaObject::invokeMethod(
        this, [this] { Dispatch(CommandId::RescanMailQueue); }, Qt::QueuedConnection);
}

void MainWindow::HandleMessage(WindowMessage message)
{
    if (message == WMP_PACK_FINISHED)
        DecideStartupPoll();
    if (message == WMP_TOSS_REQUEST)
        StartTossCommand();
}

void MainWindow::DecideStartupPoll()
{
    Configuration configuration = SettingsSnapshot().configuration;
    if (configuration.startupAutoPoll == static_cast<std::uint16_t>(AutoPoll::Nothing))
        return;
    if (!CheckFirstStartToday()) {
        WriteLog("Allready polled today, autopoll suspended");
        return;
    }
    autopollTimer_.start((configuration.startupPollDelay + 1) * 1000);
    WriteLog("Autopoll will begin in %d seconds", configuration.startupPollDelay);
}

void MainWindow::StartupPoll()
{
    switch (static_cast<AutoPoll>(SettingsSnapshot().configuration.startupAutoPoll)) {
    case AutoPoll::AllBosses: RunAction(actions_.queueAllBosses); return;
    case AutoPoll::AllMail: RunAction(actions_.queueAllMail); return;
    case AutoPoll::BossesWithMail: RunAction(actions_.queueBossesWithMail); return;
    case AutoPoll::Nothing: return;
    }
}

void MainWindow::Dispatch(CommandId id)
{
    switch (id) {
    case CommandId::Setup: Setup(); return;
    case CommandId::RescanMailQueue: RescanMailQueue(); return;
    case CommandId::SearchInNodelist: RunAction(actions_.searchInNodelist, this); return;
    case CommandId::About: ShowAbout(); return;
    case CommandId::Quit:
        QMetaObject::invokeMethod(qApp, &EndMessageLoop, Qt::QueuedConnection);
        return;
    case CommandId::ChangePollQueue: RunAction(actions_.changePollQueue, this); return;
    case CommandId::ClearPollQueue: RunAction(actions_.clearPollQueue); return;
    case CommandId::ContinuePolling: RunAction(actions_.continuePolling); return;
    case CommandId::StopPolling: RunAction(actions_.stopPolling); return;
    case CommandId::AbortPolling: RunAction(actions_.abortPolling); return;
    case CommandId::SendAllMailToBosses: RunAction(actions_.queueBossesWithMail); return;
    case CommandId::PollAllBosses: RunAction(actions_.queueAllBosses); return;
    case CommandId::SendAllMail: RunAction(actions_.queueAllMail); return;
    case CommandId::TransmitFile: RunAction(actions_.transmitFile, this); return;
    case CommandId::RequestFile: RunAction(actions_.requestFile, this); return;
    case CommandId::SendAreaMgrRequest: RunAction(actions_.sendAreaMgrRequest, this); return;
    case CommandId::SendFileMgrRequest: RunAction(actions_.sendFileMgrRequest, this); return;
    case CommandId::TossTheMail: StartTossCommand(); return;
    case CommandId::Global:
    case CommandId::Mailer:
    case CommandId::Control: return;
    }
}

void MainWindow::Setup()
{
    BossTable before = SettingsSnapshot().bossTable;
    if (!actions_.openSettingsNotebook || !actions_.openSettingsNotebook())
        return;
    ConfigurationSave();
    // The queued packets carry the bosses' addresses and passwords: they are packed anew.
    if (SettingsSnapshot().bossTable != before)
        RunAction(actions_.openPackNetmailThread);
    if (PollScheduleOf(SettingsSnapshot().configuration) != scheduler_.Schedule())
        scheduler_.SetSchedule(PollScheduleOf(SettingsSnapshot().configuration));
}

void MainWindow::OfferFirstRun()
{
    if (NeedsFirstRun(SettingsSnapshot()) && RunFirstRunWizard(this))
        RunAction(actions_.openPackNetmailThread);
}

void MainWindow::RescanMailQueue()
{
    logPage_->Lines().setFocus();
    RunAction(actions_.openPackNetmailThread);
}

void MainWindow::ShowAbout()
{
    PlaySound(std::string(SettingsSnapshot().configuration.soundAbout), SoundPlay::WhenEnabled);
    AboutDialog dialog(this);
    dialog.exec();
}

// The poll thread gets two seconds to end while the event loop goes on serving its messages; a
// blocking pause here would leave it waiting on us.
void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (ClosingHidesWindow(tray_.get())) {
        hide();
        return;
    }
    if (closing_)
        return;
    closing_ = true;
    RunAction(actions_.terminatePolling);
    QTimer::singleShot(kClosingGraceMilliseconds, Qt::PreciseTimer, qApp, &EndMessageLoop);
}
