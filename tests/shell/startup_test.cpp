#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "core/configuration.h"
#include "empty_profile.h"
#include "platform/recording_window_port.h"
#include "platform/single_instance.h"
#include "scratch_dir.h"
#include "shell/startup.h"

// The start-up steps before any window: the settings, the sound, the tests for a running copy.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyDirectoryLogsEveryMissingKeyThenWarns();
    void secondCopyIsRefused();
    void directoryInUseByTwpollIsRefused();

private:
    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<WorkingDirectoryScope> workingDirectory_;
    RecordingWindowPort windows_;
    QByteArray savedRuntimeDirectory_;
};

void StartupTest::init()
{
    scratch_ = std::make_unique<ScratchDir>();
    workingDirectory_ = std::make_unique<WorkingDirectoryScope>(scratch_->Path());
    // The lock of a running copy lives in the runtime directory: keep ours apart from a real one.
    savedRuntimeDirectory_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratch_->Path()));
    windows_.Clear();
    SetWindowPort(&windows_);
}

void StartupTest::cleanup()
{
    SetWindowPort(nullptr);
    qputenv("XDG_RUNTIME_DIR", savedRuntimeDirectory_);
    workingDirectory_.reset();
    scratch_.reset();
}

void StartupTest::emptyDirectoryLogsEveryMissingKeyThenWarns()
{
    StartupLocks locks;
    std::string warning;
    QVERIFY(PrepareStartup(locks, warning) == StartupOutcome::Continue);
    QVERIFY(locks.instance->IsHeld());
    // The directory is ours now: twpoll started here would find it in use.
    QVERIFY(WorkingDirectoryLock().IsInUse());

    QCOMPARE(windows_.LogLines(), EmptyProfileNotFoundLines());
    // Nothing waits for the warning: it names the fields and is shown beside the window.
    QVERIFY(windows_.Boxes().empty());
    QCOMPARE(warning, EmptyProfileWarning());
    QWidget window;
    window.show();
    ShowStartupWarning(&window, warning);
    auto* box = window.findChild<QMessageBox*>("startupWarning");
    QVERIFY(box != nullptr);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(box->text().toStdString(), warning);
}

void StartupTest::secondCopyIsRefused()
{
    SingleInstanceLock running(kMainWindowClass);
    QVERIFY(running.IsHeld());
    StartupLocks locks;
    std::string warning;
    QVERIFY(PrepareStartup(locks, warning) == StartupOutcome::AlreadyRunning);
    std::vector<RecordingWindowPort::Box> boxes = windows_.Boxes();
    QVERIFY(!boxes.empty());
    QCOMPARE(boxes.back().title, std::string("Error"));
    QCOMPARE(boxes.back().text,
             std::string("There is already a copy of the Osgrave Tidewell/2 running."));
}

void StartupTest::directoryInUseByTwpollIsRefused()
{
    WorkingDirectoryLock twpoll;
    QVERIFY(!twpoll.IsInUse());
    StartupLocks locks;
    std::string warning;
    QVERIFY(PrepareStartup(locks, warning) == StartupOutcome::AlreadyRunning);
    std::vector<RecordingWindowPort::Box> boxes = windows_.Boxes();
    QVERIFY(!boxes.empty());
    QCOMPARE(boxes.back().title, std::string("Error"));
    QCOMPARE(boxes.back().text, std::string("twpoll or another copy of the Osgrave Tidewell/2 is "
                                            "working in this directory."));
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
