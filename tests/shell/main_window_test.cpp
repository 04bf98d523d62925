#include <thread>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "netmail/message_writer.h"
#include "netmail/netmail_scan.h"
#include "platform/process_lock.h"
#include "platform/profile_file.h"
#include "poll/poll_queue.h"
#include "shell/log_page.h"
#include "shell/mail_queue_model.h"
#include "shell/main_window.h"
#include "shell/poll_queue_model.h"
#include "shell/queue_pages.h"
#include "shell_scene.h"

namespace {

// Actions that note their own names.
MainActions RecordingActions(QStringList& calls)
{
    auto note = [&calls](const char* name) { return [&calls, name] { calls.append(name); }; };
    auto noteOwned = [&calls](const char* name) {
        return [&calls, name](QWidget*) { calls.append(name); };
    };
    MainActions actions;
    actions.openPollThread = noteOwned("openPollThread");
    actions.openPackNetmailThread = note("openPackNetmailThread");
    actions.openSettingsNotebook = [&calls] {
        calls.append("openSettingsNotebook");
        return true;
    };
    actions.searchInNodelist = noteOwned("searchInNodelist");
    actions.changePollQueue = noteOwned("changePollQueue");
    actions.clearPollQueue = note("clearPollQueue");
    actions.continuePolling = note("continuePolling");
    actions.stopPolling = note("stopPolling");
    actions.abortPolling = note("abortPolling");
    actions.queueBossesWithMail = note("queueBossesWithMail");
    actions.queueAllBosses = note("queueAllBosses");
    actions.queueAllMail = note("queueAllMail");
    actions.transmitFile = noteOwned("transmitFile");
    actions.requestFile = noteOwned("requestFile");
    actions.sendAreaMgrRequest = noteOwned("sendAreaMgrRequest");
    actions.sendFileMgrRequest = noteOwned("sendFileMgrRequest");
    actions.terminatePolling = note("terminatePolling");
    return actions;
}

// The log page's texts without their times, newest first.
QStringList LogPageLines(const MainWindow& window)
{
    QStringList lines;
    const QListWidget& list = window.LogView().Lines();
    for (int i = list.count() - 1; i >= 0; --i)
        lines.append(list.item(i)->data(LogPage::kTextRole).toString());
    return lines;
}

// The texts of a menu's entries, separators as "-".
QStringList MenuLayout(const QMenu& menu)
{
    QStringList layout;
    for (const QAction* action : menu.actions())
        layout.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return layout;
}

QAction* FindMenuAction(const MainWindow& window, const QString& text)
{
    for (QAction* top : window.menuBar()->actions()) {
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

void SetStartup(int autoPoll, int delay)
{
    Settings settings = SettingsSnapshot();
    settings.configuration.startupAutoPoll = static_cast<std::uint16_t>(autoPoll);
    settings.configuration.startupPollDelay = static_cast<std::uint16_t>(delay);
    ReplaceSettings(settings);
}

bool ProfileHasLastStart()
{
    std::optional<ProfileFile> profile = ProfileFile::Open(kProfileName);
    return profile && profile->QueryString(kMainSection, "LastStart").has_value();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void titleAndMenuBar();
    void pagesStartInTheirQuarters();
    void menusHaveTheirSeparators_data();
    void menusHaveTheirSeparators();
    void eachMenuTextDispatchesItsAction_data();
    void eachMenuTextDispatchesItsAction();
    void everyMenuEntryHasItsOwnMnemonic();
    void everydayCommandsHaveKeys();
    void setupSavesAfterTheNotebook();
    void aWorkersBoxesAreNoticesThatWaitForNobody();
    void aChangedBossIsPackedAnewAfterSetup();
    void aboutPlaysItsSoundAndShowsTheDialog();
    void tossFailureIsLogged();
    void creationWritesStartLinesThenStartsThePollThread();
    void creationWithTempDirectoryPostsTheFirstScan();
    void firstPackRunOfTheDayStartsTheTimer();
    void withoutAutopollLastStartNeverChanges();
    void queuePagesFollowTheirMessages();
    void tabVisitsThePagesAsTheyAreSeen();
    void firstScanFillsTheMailQueuePage();
    void timerStartsTheChosenPoll_data();
    void timerStartsTheChosenPoll();
};

void MainWindowTest::titleAndMenuBar()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    QCOMPARE(window.windowTitle(), QStringLiteral("Osgrave Tidewell/2"));
    QStringList bar;
    for (QAction* top : window.menuBar()->actions())
        bar.append(top->text());
    QCOMPARE(bar, (QStringList{"&Global", "&Mailer", "&Control"}));
    QVERIFY(!window.windowIcon().isNull());
}

void MainWindowTest::pagesStartInTheirQuarters()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* rows = qobject_cast<QSplitter*>(window.centralWidget());
    auto* queues = window.findChild<QSplitter*>(QStringLiteral("queues"));
    auto* activity = window.findChild<QSplitter*>(QStringLiteral("activity"));
    QVERIFY(rows != nullptr && queues != nullptr && activity != nullptr);
    QCOMPARE(rows->orientation(), Qt::Vertical);
    QCOMPARE(rows->indexOf(queues), 0);
    QCOMPARE(rows->indexOf(activity), 1);
    QVERIFY(queues->widget(0)->isAncestorOf(&window.MailQueueView()));
    QVERIFY(queues->widget(1)->isAncestorOf(&window.PollQueueView()));
    QVERIFY(activity->widget(1)->isAncestorOf(&window.LogView()));
    // The handles take a few pixels from the pages' shares.
    const int slack = rows->handleWidth() + 1;
    auto near = [slack](int actual, int expected) { return std::abs(actual - expected) <= slack; };
    const QList<int> heights = rows->sizes();
    QVERIFY2(near(heights[0], heights[1]),
             qPrintable(QStringLiteral("%1 %2").arg(heights[0]).arg(heights[1])));
    const QList<int> upper = queues->sizes();
    QVERIFY2(near(upper[0], 3 * upper[1]),
             qPrintable(QStringLiteral("%1 %2").arg(upper[0]).arg(upper[1])));
    const QList<int> lower = activity->sizes();
    QVERIFY2(near(lower[0], lower[1]),
             qPrintable(QStringLiteral("%1 %2").arg(lower[0]).arg(lower[1])));
}

void MainWindowTest::menusHaveTheirSeparators_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QStringList>("layout");
    QTest::newRow("Global")
        << 0 << QStringList{"&Setup", "-",    "&Rescan mail queue", "-", "Searc&h in nodelist", "-",
                            "&About", "&Quit"};
    QTest::newRow("Mailer")
        << 1
        << QStringList{"&Change poll queue", "C&lear poll queue", "-", "C&ontinue polling",
                       "&Stop polling",      "&Abort polling",    "-", "Send all mail to &bosses",
                       "&Poll all bosses",   "Send all &mail"};
    QTest::newRow("Control") << 2
                             << QStringList{"&Transmit file",        "&Request file",         "-",
                                            "Send &AreaMgr request", "Send &FileMgr request", "-",
                                            "T&oss the mail"};
}

void MainWindowTest::menusHaveTheirSeparators()
{
    QFETCH(int, menu);
    QFETCH(QStringList, layout);
    ShellScene scene;
    MainWindow window(scene.port, {});
    QCOMPARE(MenuLayout(*window.menuBar()->actions().at(menu)->menu()), layout);
}

void MainWindowTest::eachMenuTextDispatchesItsAction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("action");
    const struct {
        const char* text;
        CommandId id;
        const char* action;
    } cases[] = {
        {"&Rescan mail queue", CommandId::RescanMailQueue, "openPackNetmailThread"},
        {"Searc&h in nodelist", CommandId::SearchInNodelist, "searchInNodelist"},
        {"&Change poll queue", CommandId::ChangePollQueue, "changePollQueue"},
        {"C&lear poll queue", CommandId::ClearPollQueue, "clearPollQueue"},
        {"C&ontinue polling", CommandId::ContinuePolling, "continuePolling"},
        {"&Stop polling", CommandId::StopPolling, "stopPolling"},
        {"&Abort polling", CommandId::AbortPolling, "abortPolling"},
        {"Send all mail to &bosses", CommandId::SendAllMailToBosses, "queueBossesWithMail"},
        {"&Poll all bosses", CommandId::PollAllBosses, "queueAllBosses"},
        {"Send all &mail", CommandId::SendAllMail, "queueAllMail"},
        {"&Transmit file", CommandId::TransmitFile, "transmitFile"},
        {"&Request file", CommandId::RequestFile, "requestFile"},
        {"Send &AreaMgr request", CommandId::SendAreaMgrRequest, "sendAreaMgrRequest"},
        {"Send &FileMgr request", CommandId::SendFileMgrRequest, "sendFileMgrRequest"},
    };
    for (const auto& c : cases)
        QTest::newRow(c.text) << c.text << static_cast<int>(c.id) << c.action;
}

void MainWindowTest::eachMenuTextDispatchesItsAction()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    QFETCH(QString, action);
    ShellScene scene;
    QStringList calls;
    MainWindow window(scene.port, RecordingActions(calls));
    calls.clear();
    QAction* item = FindMenuAction(window, text);
    QVERIFY(item != nullptr);
    QCOMPARE(item->data().toInt(), id);
    item->trigger();
    QCOMPARE(calls, QStringList{action});
}

void MainWindowTest::everyMenuEntryHasItsOwnMnemonic()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    for (QAction* top : window.menuBar()->actions()) {
        QSet<QChar> letters;
        for (QAction* action : top->menu()->actions()) {
            if (action->isSeparator())
                continue;
            const qsizetype at = action->text().indexOf('&');
            QVERIFY2(at >= 0 && at + 1 < action->text().size(), qPrintable(action->text()));
            const QChar letter = action->text().at(at + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(action->text()));
            letters.insert(letter);
        }
    }
}

void MainWindowTest::everydayCommandsHaveKeys()
{
    ShellScene scene;
    QStringList calls;
    MainWindow window(scene.port, RecordingActions(calls));
    const std::pair<const char*, QKeySequence> keys[] = {
        {"&Poll all bosses", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"Send all &mail", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"&Rescan mail queue", QKeySequence(Qt::Key_F5)},
        {"&Setup", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [text, key] : keys)
        QCOMPARE(FindMenuAction(window, text)->shortcut(), key);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(calls.mid(calls.size() - 2), (QStringList{"queueAllBosses", "queueAllMail"}));
}

void MainWindowTest::setupSavesAfterTheNotebook()
{
    ShellScene scene;
    QStringList calls;
    MainWindow window(scene.port, RecordingActions(calls));
    ModalCloser closer;
    FindMenuAction(window, "&Setup")->trigger();
    QVERIFY(calls.contains("openSettingsNotebook"));
    QTRY_COMPARE(window.statusBar()->currentMessage(), QStringLiteral("Information saved"));
    QCOMPARE(closer.seen, QStringList{});
    QVERIFY(QFile::exists(QString::fromStdString(scene.Directory().File(kProfileName))));
}

void MainWindowTest::aWorkersBoxesAreNoticesThatWaitForNobody()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    ModalCloser closer;
    // The worker ends while the GUI thread serves no event: nothing waited for it.
    std::thread worker([] {
        ShowInformation("Polling is finished");
        ShowError("Unable to initialize modem");
    });
    worker.join();
    QTRY_COMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Unable to initialize modem"));
    QCOMPARE(LogPageLines(window).filter("Error: Unable to initialize modem").size(), 1);
    QCOMPARE(LogPageLines(window).filter("Polling is finished").size(), 0);
    // A box the user's own command asks for still waits for the user.
    ShowWarning("Unable to write TW.INI");
    QCOMPARE(closer.seen, QStringList{"Warning: Unable to write TW.INI"});
}

// Packets queued under a boss's old address would never match the calls to its new one.
void MainWindowTest::aChangedBossIsPackedAnewAfterSetup()
{
    ShellScene scene;
    for (bool changed : {false, true}) {
        QStringList calls;
        MainActions actions = RecordingActions(calls);
        actions.openSettingsNotebook = [changed] {
            Settings settings = SettingsSnapshot();
            if (changed)
                SetField(settings.bossTable[0].bossAddressString, "2:280/2.0");
            ReplaceSettings(settings);
            return true;
        };
        MainWindow window(scene.port, actions);
        calls.clear();
        ModalCloser closer;
        FindMenuAction(window, "&Setup")->trigger();
        QCOMPARE(calls.contains("openPackNetmailThread"), changed);
    }
}

void MainWindowTest::aboutPlaysItsSoundAndShowsTheDialog()
{
    ShellScene scene;
    Settings settings = SettingsSnapshot();
    settings.configuration.soundAbout = "/sounds/about.wav";
    settings.configuration.soundEnabled = 1;
    ReplaceSettings(settings);
    MainWindow window(scene.port, {});
    ModalCloser closer;
    FindMenuAction(window, "&About")->trigger();
    QCOMPARE(LogPageLines(window).first(),
             QStringLiteral("SOUND: Now playing >/sounds/about.wav<"));
    QCOMPARE(closer.seen, QStringList{"Osgrave Tidewell/2 - About"});
}

// The menu command, and the poll thread's request after a run that received mail, start the toss
// command the same way; a failure to start it is logged.
void MainWindowTest::tossFailureIsLogged()
{
    ShellScene scene;
    Settings settings = SettingsSnapshot();
    settings.configuration.miscTossCommand = "no-such-tosser-here TOSS -v";
    ReplaceSettings(settings);
    MainWindow window(scene.port, {});
    FindMenuAction(window, "T&oss the mail")->trigger();
    QCOMPARE(LogPageLines(window).first(),
             QStringLiteral("DosStartSession error: return code = 2"));
    scene.port.Post(Window::Main, WMP_TOSS_REQUEST);
    QTRY_COMPARE(
        LogPageLines(window).count(QStringLiteral("DosStartSession error: return code = 2")), 2);
}

void MainWindowTest::creationWritesStartLinesThenStartsThePollThread()
{
    ShellScene scene;
    QStringList calls;
    MainActions actions = RecordingActions(calls);
    std::string logAtPollThread;
    actions.openPollThread = [&](QWidget*) {
        calls.append("openPollThread");
        logAtPollThread = ReadWholeFile(scene.Directory().File("tw.log"));
    };
    MainWindow window(scene.port, actions);
    QVERIFY(logAtPollThread.find("Osgrave Tidewell/2 version 5 started.") != std::string::npos);
    QStringList lines = LogPageLines(window);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("Osgrave Tidewell/2 version 5 started. ("));
    QCOMPARE(lines[1], QString());
    QCOMPARE(calls, QStringList{"openPollThread"});
    // Without a temp directory no scan starts by itself.
    QTest::qWait(50);
    QCOMPARE(calls, QStringList{"openPollThread"});
    QString log = QString::fromStdString(ReadWholeFile(scene.Directory().File("tw.log")));
    QVERIFY(log.startsWith("\n"));
    // The build date as the compiler writes it: "May 20 1996 22:14:04".
    QRegularExpression startLine(
        R"(\n\w{3} \d\d \w{3} \d\d  [\d:]{8} Osgrave Tidewell/2 version 5 started\. )"
        R"(\(\w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d\)\n)");
    QVERIFY2(startLine.match(log).hasMatch(), qPrintable(log));
}

void MainWindowTest::creationWithTempDirectoryPostsTheFirstScan()
{
    ShellScene scene;
    std::string temp = scene.Directory().File("temp") + "/";
    QVERIFY(QDir().mkpath(QString::fromStdString(temp)));
    WriteWholeFile(temp + "01180001.pkt", "old");
    Settings settings = SettingsSnapshot();
    settings.configuration.dirTemp = "temp/";
    ReplaceSettings(settings);
    QStringList calls;
    MainWindow window(scene.port, RecordingActions(calls));
    QVERIFY(!QFile::exists(QString::fromStdString(temp + "01180001.pkt")));
    // Posted: the scan starts once the event loop runs.
    QCOMPARE(calls, QStringList{"openPollThread"});
    QTRY_COMPARE(calls, (QStringList{"openPollThread", "openPackNetmailThread"}));
}

void MainWindowTest::firstPackRunOfTheDayStartsTheTimer()
{
    ShellScene scene;
    SetStartup(1, 15);
    MainWindow window(scene.port, {});
    scene.port.Send(Window::Main, WMP_PACK_FINISHED);
    QVERIFY(window.AutopollTimer().isActive());
    QCOMPARE(window.AutopollTimer().interval(), 16000);
    QCOMPARE(LogPageLines(window).first(), QStringLiteral("Autopoll will begin in 15 seconds"));
    QVERIFY(ProfileHasLastStart());

    scene.port.Send(Window::Main, WMP_PACK_FINISHED);
    QCOMPARE(LogPageLines(window).first(),
             QStringLiteral("Allready polled today, autopoll suspended"));
    QVERIFY(window.AutopollTimer().isActive()); // a later run does not stop the countdown
}

void MainWindowTest::withoutAutopollLastStartNeverChanges()
{
    ShellScene scene;
    SetStartup(0, 15);
    MainWindow window(scene.port, {});
    int lines = window.LogView().Lines().count();
    scene.port.Send(Window::Main, WMP_PACK_FINISHED);
    scene.port.Send(Window::Main, WMP_PACK_FINISHED);
    QVERIFY(!window.AutopollTimer().isActive());
    QCOMPARE(window.LogView().Lines().count(), lines);
    QVERIFY(!ProfileHasLastStart());
}

void MainWindowTest::queuePagesFollowTheirMessages()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    // The queue operations post their message: the page follows once the event loop runs.
    AddToPollQueue("2:280/1.0");
    AddToPollQueue("2:2410/300");
    const QAbstractItemModel& polls = window.PollQueueView().Model();
    QTRY_COMPARE(polls.rowCount(), 2);
    QCOMPARE(polls.index(1, 0).data().toString(), QStringLiteral("2:2410/300"));
    ClearPollQueue();
    QTRY_COMPARE(polls.rowCount(), 0);

    {
        std::scoped_lock hold(ProcessLock());
        MailQueuePacket packet{};
        packet.bossAddress = {2, 280, 1, 0};
        MailQueue().Add(packet);
    }
    scene.port.Send(Window::MailQueuePage, WMP_MAILQUEUE_CHANGED);
    QCOMPARE(window.MailQueueView().Model().rowCount(), 1);
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().DeleteAll();
    }
}

// The real pack thread: a file request to the boss shows as its packet row and a "req" row.
void MainWindowTest::tabVisitsThePagesAsTheyAreSeen()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // With rows in the poll queue a table would keep Tab for walking its cells.
    AddToPollQueue("2:280/1.0");
    AddToPollQueue("2:2410/300");
    QTRY_COMPARE(window.PollQueueView().Model().rowCount(), 2);

    QWidget* mailQueue = &window.MailQueueView().View();
    QWidget* pollQueue = &window.PollQueueView().View();
    QWidget* log = &window.LogView().Lines();
    // Whether the frame of the page holding widget shows the focus.
    auto marked = [](const QWidget* widget) {
        const QWidget* frame = widget;
        while (frame != nullptr && qobject_cast<QSplitter*>(frame->parentWidget()) == nullptr)
            frame = frame->parentWidget();
        return frame != nullptr && frame->property("focusWithin").toBool();
    };
    mailQueue->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), mailQueue);
    QList<QWidget*> visited;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
        QVERIFY(marked(QApplication::focusWidget()));
    }
    QCOMPARE(visited, (QList<QWidget*>{pollQueue, log, mailQueue}));
    QVERIFY(!marked(pollQueue) && !marked(log));
    QTest::keyClick(mailQueue, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), log);
}

void MainWindowTest::firstScanFillsTheMailQueuePage()
{
    ShellScene scene;
    QVERIFY(QDir().mkpath("netmail") && QDir().mkpath("temp"));
    Settings settings = SettingsSnapshot();
    settings.configuration.dirNetmail = "netmail/";
    settings.configuration.dirTemp = "temp/";
    settings.configuration.startupAutoPoll = 1; // its log line shows that the scan has ended
    settings.configuration.startupPollDelay = 60;
    BossInfo& boss = settings.bossTable[0];
    SetField(boss.bossName, "My Boss");
    SetField(boss.bossAddressString, "2:280/1.0");
    SetField(boss.pointAddressString, "2:280/1.5");
    boss.bossAddress = {2, 280, 1, 0};
    boss.pointAddress = {2, 280, 1, 5};
    ReplaceSettings(settings);
    std::string fileList = "NODELIST\r\n";
    std::string shortName;
    QVERIFY(WriteFileMsg(settings.configuration, "Sysop", boss.pointAddress, boss.bossAddress,
                         fileList, kFileRequestAttribute, shortName));

    MainActions actions;
    actions.openPackNetmailThread = [] { QVERIFY(openPackNetmailThread()); };
    ModalCloser closer;
    MainWindow window(scene.port, actions);
    const MailQueueModel& model = window.MailQueueView().Model();
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 10000);
    const QModelIndex destination = model.index(0, MailQueueModel::Destination);
    QCOMPARE(destination.data().toString(), QStringLiteral("2:280/1.0"));
    // The packet, the request list and the request.
    QCOMPARE(model.rowCount(destination), 3);
    QCOMPARE(model.index(2, MailQueueModel::Type, destination).data().toString(),
             QStringLiteral("req"));
    QCOMPARE(model.index(2, MailQueueModel::Recipient, destination).data().toString(),
             QStringLiteral("Sysop"));
    QCOMPARE(model.index(2, MailQueueModel::File, destination).data().toString(),
             QString::fromStdString(shortName));
    QVERIFY(LogPageLines(window).contains("Searching for outgoing mail"));
    QTRY_VERIFY(LogPageLines(window).contains("Autopoll will begin in 60 seconds"));
    QVERIFY(closer.seen.isEmpty());
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().DeleteAll();
    }
}

void MainWindowTest::timerStartsTheChosenPoll_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("1 poll all bosses") << 1 << QStringList{"queueAllBosses"};
    QTest::newRow("2 send all mail") << 2 << QStringList{"queueAllMail"};
    QTest::newRow("3 send all mail to bosses") << 3 << QStringList{"queueBossesWithMail"};
    QTest::newRow("4 nothing") << 4 << QStringList{};
}

void MainWindowTest::timerStartsTheChosenPoll()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    ShellScene scene;
    SetStartup(mode, 0);
    QStringList calls;
    MainWindow window(scene.port, RecordingActions(calls));
    calls.clear();
    scene.port.Send(Window::Main, WMP_PACK_FINISHED);
    QCOMPARE(window.AutopollTimer().interval(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!window.AutopollTimer().isActive(), 5000);
    QCOMPARE(calls, expected);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
