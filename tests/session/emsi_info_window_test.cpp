#include <atomic>
#include <filesystem>
#include <thread>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "emsi_remote.h"
#include "fake_modem.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"
#include "session/call_driver.h"
#include "test_settings.h"
#include "ui/session/emsi_info_window.h"

using namespace std::chrono_literals;

namespace {

// A point 2:280/1.5 calling its boss 2:280/1 through the fake modem.
Settings CallSettings(const ScratchDir& scratch, const FakeModem& modem, bool displayEmsi)
{
    Settings settings{};
    Configuration& config = settings.configuration;
    UseFakeModem(config, modem.DevicePath());
    SetField(config.nodeName, "Test Point");
    SetField(config.nodeUser, "Tester");
    config.dirIncoming = scratch.File("in") + "/";
    config.optionEmsiCRCCheck = 1;
    config.optionDisplayEmsi = displayEmsi ? 1 : 0;
    BossInfo& boss = settings.bossTable[0];
    SetField(boss.bossName, "Test Boss");
    SetField(boss.bossAddressString, "2:280/1.0");
    SetField(boss.pointAddressString, "2:280/1.5");
    boss.bossPhone = "555-0100";
    SetField(boss.passwordSession, "SECRET");
    return settings;
}

struct CallOutcome {
    CallResult result = CallResult::SetupFailed;
    QList<EmsiInfoWindow*> windowsAtTheEnd;
    bool newWindowDuringTheCall = false;
};

// One whole call with the boss (EMSI presenting 2:280/1@fidonet and 2:280/2, then a ZModem batch
// each way) on a worker thread, while this thread serves the windows it posts.
CallOutcome CallTheBoss(QWidget& owner, bool displayEmsi)
{
    ScratchDir scratch;
    WorkingDirectoryScope workingDirectory(scratch.Path());
    RecordingWindowPort port;
    SetWindowPort(&port);
    std::filesystem::create_directories(scratch.File("in"));
    std::filesystem::create_directories(scratch.File("remote"));
    WriteWholeFile(scratch.File("remote/boss.pkt"), "from the boss");
    FakeModem modem({}, [&](RemoteLine& remote) {
        if (!AnswerEmsi(remote, BossEmsiData("SECRET")))
            return;
        (void)remote.Run({"rz", "-b", "-q"}, scratch.File("remote"));
        (void)remote.Run({"sz", "-b", "-q", "boss.pkt"}, scratch.File("remote"));
    });
    ReplaceSettings(CallSettings(scratch, modem, displayEmsi));
    CallOptions options;
    options.modem.protocolModule = TW_ZMODEM_MODULE;
    std::atomic<bool> abort{false};
    options.abortFlag = &abort;
    options.modem.dialLimits = {5s, 5s};
    options.modem.handshakeLimit = 10s;
    options.modem.zmodemStartLimit = 10s;
    options.showRemote = EmsiInfoPoster(&owner);

    CallOutcome outcome;
    const qsizetype windowsBefore = owner.findChildren<EmsiInfoWindow*>().size();
    std::atomic<bool> done{false};
    std::thread call([&] {
        outcome.result = CallSystem("2:280/1.0", 1, options).result;
        done = true;
    });
    QDeadlineTimer deadline(60s);
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done && owner.findChildren<EmsiInfoWindow*>().size() > windowsBefore)
            outcome.newWindowDuringTheCall = true;
    }
    abort = true;
    call.join();
    QCoreApplication::processEvents();
    SetWindowPort(nullptr);
    ReplaceSettings(Settings{});
    outcome.windowsAtTheEnd = owner.findChildren<EmsiInfoWindow*>();
    return outcome;
}

QString Field(EmsiInfoWindow* window, const char* name)
{
    return window->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

} // namespace

class EmsiInfoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void eachCallOpensItsOwnWindowWhileTheTransferGoesOn();
    void withTheOptionOffNoWindowOpens();
};

void EmsiInfoWindowTest::eachCallOpensItsOwnWindowWhileTheTransferGoesOn()
{
    QWidget owner;
    CallOutcome outcome = CallTheBoss(owner, true);
    QCOMPARE(outcome.result, CallResult::Success);
    QCOMPARE(outcome.windowsAtTheEnd.size(), 1);
    QVERIFY(outcome.newWindowDuringTheCall);
    EmsiInfoWindow* window = outcome.windowsAtTheEnd.front();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), "Osgrave Tidewell/2 - EMSI info");
    QCOMPARE(Field(window, "address"), "2:280/1.0");
    QCOMPARE(Field(window, "password"), "SECRET");
    QCOMPARE(window->findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Password);
    QString shown = window->findChild<QLineEdit*>("password")->displayText();
    QCOMPARE(shown.size(), 6);
    QVERIFY(!shown.contains("S"));
    QCOMPARE(Field(window, "linkCodes"), "8N1,RH1");
    QCOMPARE(Field(window, "compatibilityCodes"), "ZMO,XMA");
    QCOMPARE(Field(window, "mailer"), "TestMailer 1.0 (42)");
    QCOMPARE(Field(window, "system"), "Test Boss");
    QCOMPARE(Field(window, "city"), "Loopback");
    QCOMPARE(Field(window, "operator"), "Test Sysop");
    QCOMPARE(Field(window, "baud"), "33600");
    QCOMPARE(Field(window, "flags"), "XA,CM");

    // A second call opens a window of its own; closing the first touches nothing else.
    CallOutcome second = CallTheBoss(owner, true);
    QVERIFY(second.newWindowDuringTheCall);
    QCOMPARE(second.windowsAtTheEnd.size(), 2);
    QPointer<EmsiInfoWindow> first = window;
    window->findChild<QPushButton*>("close")->click();
    QTRY_VERIFY(first.isNull());
    QCOMPARE(owner.findChildren<EmsiInfoWindow*>().size(), 1);
}

void EmsiInfoWindowTest::withTheOptionOffNoWindowOpens()
{
    QWidget owner;
    CallOutcome outcome = CallTheBoss(owner, false);
    QCOMPARE(outcome.result, CallResult::Success);
    QCOMPARE(outcome.windowsAtTheEnd.size(), 0);
}

QTEST_MAIN(EmsiInfoWindowTest)
#include "emsi_info_window_test.moc"
