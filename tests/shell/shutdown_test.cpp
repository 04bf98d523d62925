#include <filesystem>
#include <functional>

#include <QListWidget>
#include <QTest>

#include "core/fixed_text.h"
#include "core/poll_flags.h"
#include "emsi_remote.h"
#include "fake_modem.h"
#include "netmail/netmail_scan.h"
#include "poll/poll_thread.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/shutdown.h"
#include "shell_scene.h"
#include "test_settings.h"

using namespace std::chrono_literals;

// "Quit" while a call runs: the program's own actions start a real poll thread that calls a boss
// behind a fake modem; the shutdown must cut the call at once and join every worker.
class ShutdownTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void quitDuringACallCutsItAndJoinsTheWorkers_data();
    void quitDuringACallCutsItAndJoinsTheWorkers();
};

using RemoteScript = std::function<void(RemoteLine&, const std::string& directory)>;
Q_DECLARE_METATYPE(RemoteScript)

void ShutdownTest::init()
{
    TerminateFlag() = false;
    AbortFlag() = false;
    StartRequest() = false;
}

void ShutdownTest::quitDuringACallCutsItAndJoinsTheWorkers_data()
{
    QTest::addColumn<RemoteScript>("remote");
    QTest::addColumn<QString>("quitAfter"); // a log line that shows the call at the right point
    QTest::addColumn<QString>("callEnd");   // the poll thread's line for how the call ended

    // Silent after the handshake: the call waits up to a minute for the remote's ZModem start.
    QTest::newRow("awaiting ZModem") << RemoteScript([](RemoteLine& line, const std::string&) {
        if (AnswerEmsi(line, BossEmsiData("SECRET")))
            line.Drain(120s); // ends when we hang up
    }) << "Phone/Line"
                                     << "Transfer aborted by user";
    // In the middle of receiving a file far too big to arrive before the test gives up.
    QTest::newRow("receiving") << RemoteScript([](RemoteLine& line, const std::string& directory) {
        if (!AnswerEmsi(line, BossEmsiData("SECRET")) ||
            line.Run({"rz", "-b", "-q"}, directory) != 0)
            return;
        (void)line.Run({"sz", "-b", "-q", "big.bin"}, directory, {}, 300s);
    }) << "Receiving "
                               << "Transfer aborted by user";
}

void ShutdownTest::quitDuringACallCutsItAndJoinsTheWorkers()
{
    QFETCH(RemoteScript, remote);
    QFETCH(QString, quitAfter);
    QFETCH(QString, callEnd);
    ShellScene scene;
    const std::string directory = scene.Directory().Path();
    for (const char* name : {"in", "remote"})
        std::filesystem::create_directories(directory + "/" + name);
    // A sparse file of 1 GB: sz reads zeros, and nothing but what we receive takes space.
    const std::string big = directory + "/remote/big.bin";
    WriteWholeFile(big, "");
    std::filesystem::resize_file(big, 1ULL << 30);

    const std::string remoteDirectory = directory + "/remote";
    FakeModem modem({},
                    [remote, remoteDirectory](RemoteLine& line) { remote(line, remoteDirectory); });
    Settings settings{};
    Configuration& c = settings.configuration;
    c.dirIncoming = directory + "/in/";
    UseFakeModem(c, modem.DevicePath());
    c.modemRetryDelay = 30;
    c.modemRetryMax = 3;
    SetField(c.nodeName, "Test Point");
    BossInfo& boss = settings.bossTable[0];
    SetField(boss.bossName, "Boss One");
    boss.bossAddress = {2, 280, 1, 0};
    boss.pointAddress = {2, 280, 1, 5};
    SetField(boss.bossAddressString, "2:280/1.0");
    SetField(boss.pointAddressString, "2:280/1.5");
    boss.bossPhone = "555-0001";
    SetField(boss.passwordSession, "SECRET");
    ReplaceSettings(settings);

    ModalCloser closer;
    MainWindow window(scene.port, ProgramActions());
    // A check that fails still ends the workers before the window goes; ending twice is harmless.
    struct WorkersEnder {
        QtWindowPort& port;
        ~WorkersEnder() { EndWorkers(port); }
    } ender{scene.port};
    window.show();
    window.Dispatch(CommandId::PollAllBosses);
    auto logLines = [&window] {
        QStringList texts;
        const QListWidget& lines = window.LogView().Lines();
        for (int i = 0; i < lines.count(); ++i)
            texts.append(lines.item(i)->text());
        return texts;
    };
    auto logged = [&logLines](const QString& part) { return logLines().filter(part).size() > 0; };
    QTRY_VERIFY2_WITH_TIMEOUT(logged(quitAfter), qPrintable(logLines().join('\n')), 30000);

    window.Dispatch(CommandId::Quit);
    QCOMPARE(QCoreApplication::exec(), 0);
    // Far below the call's own limits: only a cut ends it in time.
    bool overdue = false;
    QTimer::singleShot(20000, [&overdue] { overdue = true; });
    EndWorkers(scene.port);
    QVERIFY(!overdue);
    QVERIFY(HasPollThreadEnded());
    QVERIFY(!IsPackNetmailRunning());
    QVERIFY(modem.WaitForRemoteEnd(10s));
    QVERIFY2(logged(callEnd), qPrintable(logLines().join('\n')));
    QCOMPARE(closer.seen, QStringList{});
}

QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"
