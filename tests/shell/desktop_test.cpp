#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include "shell/main_window.h"
#include "shell/program_tray.h"
#include "shell_scene.h"
#include "ui/kit/window_memory.h"

// The program on the desktop: its tray icon and the window sizes it remembers for the user.
class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    void theTrayMenuStartsItsCommands();
    void theTrayShowsTheState();
    void theTrayHidesAndShowsTheWindow();
    void theMainWindowRemembersWhereItWas();
    void theSplittersStayWhereTheyWereDragged();
    void theFirstSizeFitsTheScreen();
    void theCloseToTraySettingIsOnUnlessSetOff();
    void closingHidesTheWindowOnlyWithTheTrayAndTheSetting();
};

void DesktopTest::theTrayMenuStartsItsCommands()
{
    QMainWindow window;
    QList<CommandId> dispatched;
    ProgramTray tray(window, [&dispatched](CommandId id) { dispatched.append(id); });
    QStringList texts;
    for (QAction* action : tray.Icon().contextMenu()->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts,
             (QStringList{"&Poll all bosses", "&Send all mail", "-", "S&how/Hide", "&Quit"}));
    const QList<QAction*> actions = tray.Icon().contextMenu()->actions();
    actions[0]->trigger();
    actions[1]->trigger();
    actions[4]->trigger();
    QCOMPARE(dispatched,
             (QList<CommandId>{CommandId::PollAllBosses, CommandId::SendAllMail, CommandId::Quit}));
}

void DesktopTest::theTrayShowsTheState()
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Osgrave Tidewell/2"));
    ProgramTray tray(window, [](CommandId) {});
    QCOMPARE(tray.Icon().toolTip(), QStringLiteral("Osgrave Tidewell/2: idle"));
    const qint64 idleIcon = tray.Icon().icon().cacheKey();
    tray.SetState(ProgramTray::State::Calling);
    QCOMPARE(tray.Icon().toolTip(), QStringLiteral("Osgrave Tidewell/2: calling"));
    QVERIFY(tray.Icon().icon().cacheKey() != idleIcon);
    tray.SetState(ProgramTray::State::Error);
    QCOMPARE(tray.Icon().toolTip(), QStringLiteral("Osgrave Tidewell/2: the last run failed"));
}

void DesktopTest::theTrayHidesAndShowsTheWindow()
{
    QMainWindow window;
    ProgramTray tray(window, [](CommandId) {});
    window.show();
    tray.ToggleWindow();
    QVERIFY(!window.isVisible());
    tray.ToggleWindow();
    QVERIFY(window.isVisible());
    window.showMinimized();
    tray.ToggleWindow();
    QVERIFY(window.isVisible() && !window.isMinimized());
}

void DesktopTest::theMainWindowRemembersWhereItWas()
{
    ShellScene scene;
    const QRect where(120, 90, 640, 420);
    {
        MainWindow window(scene.port, {});
        window.show();
        window.setGeometry(where);
        QTRY_COMPARE(window.geometry(), where);
    }
    // In the user's configuration directory (here the test's), not in the working directory.
    QVERIFY(!QSettings(QStringLiteral("tidewell"), QStringLiteral("tidewell"))
                 .value(QStringLiteral("mainWindow/geometry"))
                 .toByteArray()
                 .isEmpty());
    QVERIFY(QFile::exists(
        QString::fromStdString(scene.Directory().File("config/tidewell/tidewell.conf"))));
    QVERIFY(!QFile::exists(QString::fromStdString(scene.Directory().File("TW.INI"))));

    MainWindow again(scene.port, {});
    again.show();
    QCOMPARE(again.geometry(), where);
}

void DesktopTest::theSplittersStayWhereTheyWereDragged()
{
    ShellScene scene;
    const QRect where(100, 100, 610, 510);
    QList<int> rows;
    QList<int> queues;
    {
        MainWindow window(scene.port, {});
        window.show();
        window.setGeometry(where);
        QTRY_COMPARE(window.geometry(), where);
        auto* rowSplitter = qobject_cast<QSplitter*>(window.centralWidget());
        auto* queueSplitter = window.findChild<QSplitter*>(QStringLiteral("queues"));
        const QList<int> firstRows = rowSplitter->sizes();
        rowSplitter->setSizes({firstRows[0] / 2, firstRows[1] + firstRows[0] / 2});
        queueSplitter->setSizes({100, 500});
        rows = rowSplitter->sizes();
        queues = queueSplitter->sizes();
        QVERIFY(rows != firstRows);
    }
    MainWindow again(scene.port, {});
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), where);
    QCOMPARE(qobject_cast<QSplitter*>(again.centralWidget())->sizes(), rows);
    QCOMPARE(again.findChild<QSplitter*>(QStringLiteral("queues"))->sizes(), queues);
}

void DesktopTest::theFirstSizeFitsTheScreen()
{
    ShellScene scene;
    MainWindow window(scene.port, {});
    window.show();
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    qInfo("window frame %dx%d on an available screen of %dx%d", window.frameGeometry().width(),
          window.frameGeometry().height(), available.width(), available.height());
    QVERIFY2(window.frameGeometry().width() <= available.width() &&
                 window.frameGeometry().height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
}

void DesktopTest::theCloseToTraySettingIsOnUnlessSetOff()
{
    ShellScene scene;
    QVERIFY(CloseHidesWindow());
    QSettings(QStringLiteral("tidewell"), QStringLiteral("tidewell"))
        .setValue(QStringLiteral("closeToTray"), false);
    QVERIFY(!CloseHidesWindow());
}

void DesktopTest::closingHidesTheWindowOnlyWithTheTrayAndTheSetting()
{
    ShellScene scene;
    QMainWindow window;
    ProgramTray tray(window, [](CommandId) {});
    QVERIFY(!ClosingHidesWindow(nullptr)); // no tray on this desktop
    QVERIFY(!ClosingHidesWindow(&tray));   // its icon not shown
    tray.Icon().show();
    QVERIFY(ClosingHidesWindow(&tray));
    QSettings(QStringLiteral("tidewell"), QStringLiteral("tidewell"))
        .setValue(QStringLiteral("closeToTray"), false);
    QVERIFY(!ClosingHidesWindow(&tray));
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
