#include <QTest>

#include "core/poll_flags.h"
#include "shell/main_window.h"
#include "shell_scene.h"

// Each test runs the application's own event loop, as the program does, and watches it end.
class ClosingTest : public QObject {
    Q_OBJECT
private slots:
    void quitEndsAtOnceWithoutClosingSteps();
    void closingAsksThePollThreadToEndAndWaits();
    void closingSetsTheTerminateFlagAndTheStartRequest();

private:
    // Runs the event loop after start; notes whether a probe after half a second still ran and
    // gives the loop's result (1 when only the safety limit ended it).
    int RunLoop(const std::function<void()>& start, bool& probeRan);
};

int ClosingTest::RunLoop(const std::function<void()>& start, bool& probeRan)
{
    probeRan = false;
    QTimer::singleShot(0, start);
    QTimer::singleShot(500, [&probeRan] { probeRan = true; });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

void ClosingTest::quitEndsAtOnceWithoutClosingSteps()
{
    ShellScene scene;
    QStringList calls;
    MainActions actions;
    actions.terminatePolling = [&calls] { calls.append("terminatePolling"); };
    MainWindow window(scene.port, actions);
    window.show();
    bool probeRan = false;
    QCOMPARE(RunLoop([&window] { window.Dispatch(CommandId::Quit); }, probeRan), 0);
    QVERIFY(!probeRan);
    QVERIFY(calls.isEmpty());
}

void ClosingTest::closingAsksThePollThreadToEndAndWaits()
{
    ShellScene scene;
    QStringList calls;
    MainActions actions;
    actions.terminatePolling = [&calls] { calls.append("terminatePolling"); };
    MainWindow window(scene.port, actions);
    window.show();
    bool probeRan = false;
    QCOMPARE(RunLoop(
                 [&window] {
                     window.close();
                     window.close(); // a second request during the grace changes nothing
                 },
                 probeRan),
             0);
    QVERIFY(probeRan); // the loop went on serving events during the grace
    QCOMPARE(calls, QStringList{"terminatePolling"});
}

// With the program's own actions: a real poll thread starts, and closing tells it to end.
void ClosingTest::closingSetsTheTerminateFlagAndTheStartRequest()
{
    ShellScene scene;
    MainWindow window(scene.port, ProgramActions());
    window.show();
    QVERIFY(!TerminateFlag());
    bool probeRan = false;
    QCOMPARE(RunLoop([&window] { window.close(); }, probeRan), 0);
    QVERIFY(TerminateFlag());
    QVERIFY(StartRequest());
}

QTEST_MAIN(ClosingTest)
#include "closing_test.moc"
