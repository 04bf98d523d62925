#include <filesystem>

#include <QListWidget>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

#include "binkd_peer.h"
#include "core/poll_flags.h"
#include "netmail_fixture.h"
#include "platform/working_directory_lock.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/poll_handover_server.h"
#include "shell/shutdown.h"
#include "shell_scene.h"

using namespace std::chrono_literals;

// The program as it runs, left alone: the real actions and poll thread in a working directory it
// holds, its boss played by binkd.
class UnattendedPollTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void twpollHandsItsPollToTheProgram();
    void theScheduleStartsAPoll();
};

namespace {

// A point 2:280/1.5 of the binkd boss, with a netmail for the boss waiting, as the program is
// started in its directory; the boss has a file for the point.
class ProgramScene {
public:
    ProgramScene()
        : directory_(shell_.Directory().Path())
        , boss_(directory_ + "/boss")
    {
        if (!boss_.Start())
            return;
        boss_.QueueForPoint(std::string(400, 'N'), "bossfile.txt", "a file from the boss");
        for (const char* name : {"netmail", "temp", "in"})
            std::filesystem::create_directories(directory_ + "/" + name);
        WriteWholeFile(directory_ + "/TW.INI",
                       "[Directory]\ndirNetmail=" + directory_ +
                           "/netmail/\ndirIncoming=" + directory_ + "/in/\ndirTemp=" + directory_ +
                           "/temp/\n[Modem]\nmodemRetryDelay=0\nmodemRetryMax=1\n"
                           "[Node]\nnodeName=Test Point\n"
                           "[BossInfo1]\nbossName=Test Boss\nbossPhone=" +
                           boss_.Number() +
                           "\nbossAddressString=2:280/1\npointAddressString=2:280/1.5\n"
                           "routeTo=2:*\npasswordSession=" +
                           BinkdBoss::kPassword + "\n");
        MessageDraft message;
        message.body = "Hello boss\r";
        WriteWholeFile(directory_ + "/netmail/1.msg", MessageBytes(message));
        std::string warning;
        loaded_ = ConfigurationLoad(warning);
        window_.emplace(shell_.port, ProgramActions());
    }
    ~ProgramScene()
    {
        if (window_)
            EndWorkers(shell_.port);
    }
    ProgramScene(const ProgramScene&) = delete;
    ProgramScene& operator=(const ProgramScene&) = delete;

    [[nodiscard]] bool IsReady() const { return window_.has_value() && loaded_; }
    [[nodiscard]] const std::string& Directory() const { return directory_; }
    [[nodiscard]] MainWindow& Window() { return *window_; }
    [[nodiscard]] QStringList LogLines() const
    {
        QStringList texts;
        const QListWidget& lines = window_->LogView().Lines();
        for (int i = 0; i < lines.count(); ++i)
            texts.append(lines.item(i)->text());
        return texts;
    }
    // The netmail reached the boss and the boss's file the point.
    [[nodiscard]] bool MailWentBothWays() const
    {
        if (ReadWholeFile(directory_ + "/in/bossfile.txt") != "a file from the boss")
            return false;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(boss_.SecureInbound(), error)) {
            if (ReadWholeFile(entry.path().string()).find("Hello boss") != std::string::npos)
                return true;
        }
        return false;
    }

private:
    ShellScene shell_;
    std::string directory_;
    BinkdBoss boss_;
    bool loaded_ = false;
    ModalCloser closer_;
    std::optional<MainWindow> window_;
};

} // namespace

void UnattendedPollTest::init()
{
    QVERIFY(BinkdBoss::IsInstalled());
    TerminateFlag() = false;
    AbortFlag() = false;
    StartRequest() = false;
}

void UnattendedPollTest::twpollHandsItsPollToTheProgram()
{
    ProgramScene scene;
    QVERIFY(scene.IsReady());
    WorkingDirectoryLock held;
    QVERIFY(!held.IsInUse());
    PollHandoverServer server;
    QVERIFY(server.IsListening());

    QProcess twpoll;
    twpoll.setWorkingDirectory(QString::fromStdString(scene.Directory()));
    twpoll.start(QStringLiteral(TW_TWPOLL_PATH), {QStringLiteral("-q")});
    QTRY_COMPARE_WITH_TIMEOUT(twpoll.state(), QProcess::NotRunning, 30000);
    QCOMPARE(twpoll.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(twpoll.readAllStandardOutput() + twpoll.readAllStandardError()),
             QStringLiteral("twpoll: the desktop program is working in this directory; it polls "
                            "now\n"));

    QTRY_VERIFY2_WITH_TIMEOUT(scene.LogLines().filter("Transfer successfull").size() == 1,
                              qPrintable(scene.LogLines().join('\n')), 60000);
    QCOMPARE(scene.LogLines().filter("twpoll handed its poll over: poll bosses").size(), 1);
    QVERIFY(scene.MailWentBothWays());
    // The end of the run is told in the status bar with what it did.
    QTRY_COMPARE(scene.Window().statusBar()->currentMessage(),
                 QStringLiteral("Polling is finished: 1 message sent, 2 files received from "
                                "2:280/1"));
}

void UnattendedPollTest::theScheduleStartsAPoll()
{
    ProgramScene scene;
    QVERIFY(scene.IsReady());
    QTest::qWait(1500);
    QCOMPARE(scene.LogLines().filter("Calling").size(), 0);

    PollSchedule schedule;
    schedule.every = 2s;
    scene.Window().Scheduler().SetSchedule(schedule);
    QTRY_VERIFY2_WITH_TIMEOUT(scene.LogLines().filter("Transfer successfull").size() >= 1,
                              qPrintable(scene.LogLines().join('\n')), 60000);
    QVERIFY(scene.LogLines().filter("Scheduled poll of all bosses").size() >= 1);
    QVERIFY(scene.MailWentBothWays());
    scene.Window().Scheduler().SetSchedule({});
}

QTEST_MAIN(UnattendedPollTest)
#include "unattended_poll_test.moc"
