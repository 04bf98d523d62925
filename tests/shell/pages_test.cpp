#include <QAction>
#include <QClipboard>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "core/fixed_text.h"
#include "core/poll_flags.h"
#include "core/transfer_status.h"
#include "scratch_dir.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/status_page.h"
#include "shell/toss_command.h"
#include "shell_scene.h"

namespace {

TimeOfDay At(int hours, int minutes, int seconds, int hundredths)
{
    return {hours, minutes, seconds, hundredths};
}

// A status page whose clock the test sets.
struct StatusScene {
    TimeOfDay now = At(10, 0, 0, 0);
    StatusPage page{[this] { return now; }};

    void NewFile(const char* path, std::uint32_t size, std::int32_t fileTime,
                 std::uint32_t startOffset = 0)
    {
        UpdateTransferStatus([&](TransferStatus& status) {
            SetField(status.currentFile, path);
            status.currentSize = size;
            status.bytesDone = startOffset;
            status.startOffset = startOffset;
            status.currentFileTime = fileTime;
        });
        page.Handle(WMP_STATUS_NEWFILE);
    }
    void Progress(std::uint32_t bytesDone, const TimeOfDay& at)
    {
        now = at;
        UpdateTransferStatus([&](TransferStatus& status) { status.bytesDone = bytesDone; });
        page.Handle(WMP_STATUS_PROGRESS);
    }
    QString Value(StatusPage::Field field) const { return page.ValueText(field); }
};

} // namespace

class PagesTest : public QObject {
    Q_OBJECT
private slots:
    void logPageShowsTheLogFileNewestAtTheBottom();
    void logPageFollowsUnlessScrolledBack();
    void logPageCopiesAndOpensTheLogFile();
    void statusNewFileShowsNameSizeAndDate();
    void statusRateAndEtaFromTheSampleWindow();
    void statusRateCoversOnlyTheLast31Intervals();
    void statusResumedFileCountsOnlyThisCall();
    void statusSameHundredthLeavesRateAndEta();
    void statusOverMidnightShowsRateZeroAndKeepsEta();
    void statusGaugeSteps_data();
    void statusGaugeSteps();
    void statusTextAndClear();
    void statusPageCreationClearsAnAbortRequest();
    void tossLaunch_data();
    void tossLaunch();
};

void PagesTest::logPageShowsTheLogFileNewestAtTheBottom()
{
    ShellScene scene;
    WriteWholeFile("tw.log", "Wed 16 Dec 26  21:50:13 Polling has been finished\n"
                             "\n"
                             "Wed 16 Dec 26  21:51:02 Unable to open temp/01180001.req\n"
                             "Wed 16 Dec 26  21:51:03 Mail for 2:280/1.0 was not sent, it stays "
                             "queued\n");
    LogPage page;
    QCOMPARE(page.Lines().count(), 4);
    QCOMPARE(page.Lines().item(0)->text(), QStringLiteral("21:50:13  Polling has been finished"));
    QCOMPARE(page.Lines().item(0)->toolTip(), QStringLiteral("Wed 16 Dec 26  21:50:13"));
    QCOMPARE(page.Lines().item(1)->text(), QString());
    const QColor normal = page.Lines().item(0)->foreground().color();
    const QColor error = page.Lines().item(2)->foreground().color();
    const QColor warning = page.Lines().item(3)->foreground().color();
    QVERIFY(error != normal && warning != normal && error != warning);

    for (int i = 1; i <= LogPage::kMaxLines; ++i)
        page.AddLine("line " + std::to_string(i));
    QCOMPARE(page.Lines().count(), LogPage::kMaxLines); // the file's lines pushed out
    const QString newest = page.Lines().item(LogPage::kMaxLines - 1)->text();
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  line 1000$").match(newest).hasMatch(),
             qPrintable(newest));
    QCOMPARE(page.Lines().item(0)->text().mid(10), QStringLiteral("line 1"));
}

void PagesTest::logPageFollowsUnlessScrolledBack()
{
    ShellScene scene;
    LogPage page;
    page.resize(300, 150);
    page.show();
    for (int i = 0; i < 50; ++i)
        page.AddLine("line " + std::to_string(i));
    QScrollBar& bar = *page.Lines().verticalScrollBar();
    QVERIFY(bar.maximum() > 0);
    QVERIFY(page.IsFollowing());
    page.AddLine("followed");
    QCOMPARE(bar.value(), bar.maximum());
    QVERIFY(page.JumpToNewest().isHidden());

    bar.setValue(3); // the user scrolls back
    page.AddLine("not followed");
    QCOMPARE(bar.value(), 3);
    QVERIFY(!page.JumpToNewest().isHidden());
    page.JumpToNewest().click();
    QCOMPARE(bar.value(), bar.maximum());
    QVERIFY(page.JumpToNewest().isHidden());
    page.AddLine("followed again");
    QCOMPARE(bar.value(), bar.maximum());
}

void PagesTest::logPageCopiesAndOpensTheLogFile()
{
    ShellScene scene;
    WriteWholeFile("tw.log", "Wed 16 Dec 26  21:50:13 one\nWed 16 Dec 26  21:50:14 two\n"
                             "Wed 16 Dec 26  21:50:15 three\n");
    LogPage page;
    QString opened;
    page.SetOpenFile([&](const QString& path) { opened = path; });
    page.Lines().item(2)->setSelected(true);
    page.Lines().item(0)->setSelected(true);
    page.CopyAction().trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("21:50:13  one\n21:50:15  three\n"));
    page.CopyAllAction().trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("21:50:13  one\n21:50:14  two\n21:50:15  three\n"));
    page.OpenLogFileAction().trigger();
    QCOMPARE(opened, QString::fromStdString(scene.Directory().File("tw.log")));
}

void PagesTest::statusNewFileShowsNameSizeAndDate()
{
    StatusScene scene;
    scene.NewFile("/var/inbound/NODELIST.A96", 123456, -1);
    QCOMPARE(scene.Value(StatusPage::Field::Name), QStringLiteral("NODELIST.A96"));
    QCOMPARE(scene.Value(StatusPage::Field::Size), QStringLiteral("123456"));
    QCOMPARE(scene.Value(StatusPage::Field::Date), QStringLiteral("(unknown)"));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("0 B/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("00:00"));
    scene.NewFile("01180001.pkt", 10, 0);
    QCOMPARE(scene.Value(StatusPage::Field::Name), QStringLiteral("01180001.pkt"));
    QVERIFY(scene.Value(StatusPage::Field::Date).contains("19")); // 1 Jan 1970 or 31 Dec 1969
}

void PagesTest::statusRateAndEtaFromTheSampleWindow()
{
    StatusScene scene;
    scene.NewFile("a.pkt", 100000, -1);
    // The first progress counts from the start of the file: 2500 bytes in 2.5 seconds.
    scene.Progress(2500, At(10, 0, 2, 50));
    QCOMPARE(scene.Value(StatusPage::Field::Transmitted), QStringLiteral("2500"));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("1.00 kB/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("1:37")); // 97500 / 1000 s
    QCOMPARE(scene.page.GaugeStep(), 2);
    QCOMPARE(scene.page.ProgressBar().text(), QStringLiteral("2%"));
}

void PagesTest::statusRateCoversOnlyTheLast31Intervals()
{
    StatusScene scene;
    scene.NewFile("a.pkt", 1000000, -1);
    std::uint32_t bytes = 0;
    int second = 0;
    for (int i = 0; i < 10; ++i) // fast at first: 1000 bytes a second
        scene.Progress(bytes += 1000, At(10, 0, ++second, 0));
    for (int i = 0; i < 30; ++i) // then 100 bytes a second
        scene.Progress(bytes += 100, At(10, 0, ++second, 0));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("129 B/s")); // one fast left
    scene.Progress(bytes += 100, At(10, 0, ++second, 0));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("100 B/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta),
             QString("%1:%2")
                 .arg((1000000 - bytes) / 100 / 60)
                 .arg((1000000 - bytes) / 100 % 60, 2, 10, QLatin1Char('0')));
}

void PagesTest::statusResumedFileCountsOnlyThisCall()
{
    StatusScene scene;
    scene.NewFile("NODELIST.Z96", 100000, -1, 90000);
    QCOMPARE(scene.Value(StatusPage::Field::Transmitted), QStringLiteral("90000"));
    QCOMPARE(scene.page.ProgressBar().text(), QStringLiteral("90%"));
    scene.Progress(94000, At(10, 0, 4, 0));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("1.00 kB/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("0:06"));
    QCOMPARE(scene.page.ProgressBar().text(), QStringLiteral("94%"));
}

void PagesTest::statusSameHundredthLeavesRateAndEta()
{
    StatusScene scene;
    scene.NewFile("a.pkt", 5000, -1);
    scene.Progress(100, At(10, 0, 0, 0)); // the same hundredth as the start of the file
    QCOMPARE(scene.Value(StatusPage::Field::Transmitted), QStringLiteral("100"));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("0 B/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("00:00"));
}

void PagesTest::statusOverMidnightShowsRateZeroAndKeepsEta()
{
    StatusScene scene;
    scene.now = At(23, 59, 58, 0);
    scene.NewFile("a.pkt", 10000, -1);
    scene.Progress(1000, At(23, 59, 59, 0));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("1.00 kB/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("0:09"));
    scene.Progress(2000, At(0, 0, 0, 0));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("0 B/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("0:09"));
}

void PagesTest::statusGaugeSteps_data()
{
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("done");
    QTest::addColumn<int>("step");
    QTest::newRow("half") << 1000u << 500u << 50;
    QTest::newRow("truncates") << 3u << 2u << 66;
    QTest::newRow("empty file") << 0u << 500u << 0;
    QTest::newRow("more than the size") << 1000u << 1500u << 100;
    QTest::newRow("large file") << 4000000000u << 3000000000u << 75;
}

void PagesTest::statusGaugeSteps()
{
    QFETCH(uint, size);
    QFETCH(uint, done);
    QFETCH(int, step);
    StatusScene scene;
    scene.NewFile("a.pkt", size, -1);
    scene.Progress(done, At(10, 0, 1, 0));
    QCOMPARE(scene.page.GaugeStep(), step);
    scene.NewFile("b.pkt", size, -1);
    QCOMPARE(scene.page.GaugeStep(), 0);
}

void PagesTest::statusTextAndClear()
{
    StatusScene scene;
    UpdateTransferStatus([](TransferStatus& status) { SetField(status.statusText, "Dialing"); });
    scene.page.Handle(WMP_STATUS_TEXT);
    QCOMPARE(scene.page.StatusLine(), QStringLiteral("Dialing"));
    scene.NewFile("/in/a.pkt", 5000, 0);
    scene.Progress(2500, At(10, 0, 1, 0));
    scene.page.Handle(WMP_STATUS_CLEAR);
    QCOMPARE(scene.Value(StatusPage::Field::Name), QString());
    QCOMPARE(scene.Value(StatusPage::Field::Date), QString());
    QCOMPARE(scene.Value(StatusPage::Field::Size), QStringLiteral("0"));
    QCOMPARE(scene.Value(StatusPage::Field::Transmitted), QStringLiteral("0"));
    QCOMPARE(scene.Value(StatusPage::Field::Rate), QStringLiteral("0 B/s"));
    QCOMPARE(scene.Value(StatusPage::Field::Eta), QStringLiteral("00:00"));
    QCOMPARE(scene.page.StatusLine(), QString());
    QCOMPARE(scene.page.GaugeStep(), 0);
}

void PagesTest::statusPageCreationClearsAnAbortRequest()
{
    AbortFlag() = true;
    ShellScene scene;
    MainWindow window(scene.port, MainActions{}); // the main window creates the status page
    QVERIFY(!AbortFlag());
}

void PagesTest::tossLaunch_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QStringList>("expected"); // program first
    QTest::newRow("program and words") << "crashmail TOSS  -v"
                                       << "" << QStringList{"crashmail", "TOSS", "-v"};
    QTest::newRow("no blank: no arguments") << "/usr/bin/toss"
                                            << "" << QStringList{"/usr/bin/toss"};
    QTest::newRow("no shell") << "sh -c 'rm x';ls"
                              << "" << QStringList{"sh", "-c", "'rm", "x';ls"};
    QTest::newRow("in a terminal")
        << "crashmail TOSS"
        << "xterm" << QStringList{"xterm", "-T", kTossTitle, "-e", "crashmail", "TOSS"};
}

void PagesTest::tossLaunch()
{
    QFETCH(QString, command);
    QFETCH(QString, terminal);
    QFETCH(QStringList, expected);
    ProgramLaunch launch = TossLaunch(command.toStdString(), terminal.toStdString());
    QStringList got{QString::fromStdString(launch.program)};
    for (const std::string& argument : launch.arguments)
        got.append(QString::fromStdString(argument));
    QCOMPARE(got, expected);
}

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
