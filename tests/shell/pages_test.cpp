#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "core/fixed_text.h"
#include "core/poll_flags.h"
#include "core/transfer_status.h"
#include "platform/process_lock.h"
#include "scratch_dir.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/queue_pages.h"
#include "shell/queue_rows.h"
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

MailQueuePacket Packet(NetAddress address, std::int32_t pktSize, const char* pktName)
{
    MailQueuePacket packet{};
    packet.bossAddress = address;
    packet.pktSize = pktSize;
    packet.pktName = pktName;
    return packet;
}

MailQueueEntry Entry(const char* msgName, const char* fileName, MailKind kind,
                     AttachAction action = AttachAction::Keep, std::int32_t fileSize = 0)
{
    MailQueueEntry entry{};
    entry.msgName = msgName;
    SetField(entry.fileName, fileName);
    entry.kind = kind;
    entry.attachAction = action;
    entry.fileSize = fileSize;
    return entry;
}

QStringList Column(const MailQueuePage& page, MailQueuePage::Column column)
{
    QStringList lines;
    for (int i = 0; i < page.ColumnList(column).count(); ++i)
        lines.append(page.ColumnList(column).item(i)->text());
    return lines;
}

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
    void mailQueuePageLayout();
    void pollQueuePageLayout();
    void ordinalEndings_data();
    void ordinalEndings();
    void mailQueueRowsForEachKind();
    void outboundRowsForEachKind();
    void mailQueuePageRebuildsFromTheQueue();
    void pollQueueLines();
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

void PagesTest::mailQueuePageLayout()
{
    MailQueuePage page;
    page.ShowRows({{"2:280/1.0", "packet", "1234", "temp/01180001.pkt"},
                   {"", "req", "", "NODELIST (12.MSG)"}});
    page.resize(403, 200);
    page.show();
    const int h = QFontMetrics(page.font()).height();
    const int listTop = 200 - h / 2 - (200 - 2 * h + h / 2);
    // a = 80, u = 50: the contents column runs past the right edge.
    const QRect lists[] = {{10, listTop, 78, 200 - 2 * h + h / 2},
                           {90, listTop, 48, 200 - 2 * h + h / 2},
                           {140, listTop, 78, 200 - 2 * h + h / 2},
                           {220, listTop, 170, 200 - 2 * h + h / 2}};
    for (int column = 0; column < MailQueuePage::kColumns; ++column)
        QCOMPARE(page.ColumnList(MailQueuePage::Column(column)).geometry(), lists[column]);
    QList<QLabel*> headings = page.findChildren<QLabel*>();
    QCOMPARE(headings.size(), 4);
    QCOMPARE(headings[3]->text(), QStringLiteral("Contents"));
    QCOMPARE(headings[3]->geometry(), QRect(220, 0, 198, h));
    // A size change keeps the contents.
    page.resize(600, 300);
    QCOMPARE(Column(page, MailQueuePage::Type), (QStringList{"packet", "req"}));
    QCOMPARE(Column(page, MailQueuePage::Contents),
             (QStringList{"temp/01180001.pkt", "NODELIST (12.MSG)"}));
}

void PagesTest::pollQueuePageLayout()
{
    PollQueuePage page;
    page.resize(201, 150);
    page.show();
    const int h = QFontMetrics(page.font()).height();
    QCOMPARE(page.Lines().geometry(),
             QRect(10, 150 - h / 2 - (150 - 2 * h + h / 2), 181, 150 - 2 * h + h / 2));
    QLabel* heading = page.findChild<QLabel*>();
    QCOMPARE(heading->text(), QStringLiteral("Pollqueue"));
    QCOMPARE(heading->geometry(), QRect(10, 0, 181, h));
}

void PagesTest::ordinalEndings_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("ending");
    const std::pair<int, const char*> cases[] = {
        {0, "th"},  {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {10, "th"},
        {11, "th"}, {12, "th"},  {13, "th"},  {20, "th"},  {21, "st"},  {22, "nd"},
        {23, "rd"}, {101, "st"}, {111, "st"}, {112, "nd"}, {113, "rd"},
    };
    for (auto [count, ending] : cases)
        QTest::newRow(std::to_string(count).c_str()) << count << ending;
}

void PagesTest::ordinalEndings()
{
    QFETCH(int, count);
    QFETCH(QString, ending);
    QCOMPARE(QString::fromLatin1(OrdinalEnding(count)), ending);
}

// Field by field, so that a failure names the field.
static void CompareRows(const std::vector<MailQueueRow>& rows,
                        const std::vector<MailQueueRow>& expected)
{
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].address, expected[i].address);
        QCOMPARE(rows[i].type, expected[i].type);
        QCOMPARE(rows[i].size, expected[i].size);
        QCOMPARE(rows[i].contents, expected[i].contents);
    }
}

void PagesTest::outboundRowsForEachKind()
{
    ScratchDir scratch;
    WriteWholeFile(scratch.File("bundle.su0"), "12345");
    WriteWholeFile(scratch.File("01180001.flo"),
                   "^" + scratch.File("bundle.su0") + "\n~" + scratch.File("sent.mo1") + "\n");
    auto item = [](NetAddress address, BsoFileKind kind, Flavour flavour, std::string path,
                   std::uintmax_t size) {
        return OutboundItem{address, kind, flavour, path, size};
    };
    const std::vector<OutboundItem> items = {
        item({2, 280, 1, 0}, BsoFileKind::Packet, Flavour::Crash, "/o/01180001.cut", 300),
        item({2, 280, 1, 0}, BsoFileKind::FlowFile, Flavour::Normal, scratch.File("01180001.flo"),
             40),
        item({2, 280, 1, 7}, BsoFileKind::Request, Flavour::Normal, "/o/01180001.pnt/00000007.req",
             9),
    };
    const std::vector<MailQueueRow> expected = {
        {"2:280/1.0", "packet (crash)", "300", "01180001.cut"},
        {"", "file (normal)", "5", scratch.File("bundle.su0")},
        {"2:280/1.7", "req", "9", "00000007.req"},
    };
    CompareRows(OutboundRows(items), expected);
}

void PagesTest::mailQueueRowsForEachKind()
{
    MailQueueList queue;
    MailQueuePacket* boss = queue.Add(Packet({2, 280, 1, 0}, 1432, "temp/01180001.pkt"));
    boss->entries = {
        Entry("12.MSG", "NODELIST", MailKind::FileRequest),
        Entry("13.MSG", "/out/a.zip", MailKind::FileAttach, AttachAction::Keep, 99),
        Entry("14.MSG", "/out/b.zip", MailKind::FileAttach, AttachAction::Delete, 1234),
        Entry("14.MSG", "/out/c.zip", MailKind::FileAttach, AttachAction::Truncate, 0),
        Entry("15.MSG", "", MailKind::Crash),
        Entry("16.MSG", "", MailKind::Normal),
    };
    queue.Add(Packet({2, 2410, 300, 0}, 0, "temp/096A012C.pkt")); // no entries: packet row only
    const std::vector<MailQueueRow> expected = {
        {"2:280/1.0", "packet", "1432", "temp/01180001.pkt"},
        {"", "req", "", "NODELIST (12.MSG)"},
        {"", "file", "99", "/out/a.zip (13.MSG)"},
        {"", "file (kill)", "1234", "/out/b.zip (14.MSG)"},
        {"", "file (trunc)", "0", "/out/c.zip (14.MSG)"},
        {"", "crash", "", "(15.MSG)"},
        {"", "msg", "", "(16.MSG)"},
        {"2:2410/300.0", "packet", "0", "temp/096A012C.pkt"},
    };
    CompareRows(MailQueueRows(queue), expected);
    QVERIFY(MailQueueRows(MailQueueList{}).empty());
}

void PagesTest::mailQueuePageRebuildsFromTheQueue()
{
    MailQueuePage page;
    page.ShowRows({{"old", "old", "old", "old"}});
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().DeleteAll();
        MailQueue().Add(Packet({2, 280, 1, 0}, 60, "temp/01180001.pkt"))->entries = {
            Entry("1.MSG", "", MailKind::Normal)};
    }
    page.Rebuild();
    QCOMPARE(Column(page, MailQueuePage::Address), (QStringList{"2:280/1.0", ""}));
    QCOMPARE(Column(page, MailQueuePage::Type), (QStringList{"packet", "msg"}));
    QCOMPARE(Column(page, MailQueuePage::Size), (QStringList{"60", ""}));
    QCOMPARE(Column(page, MailQueuePage::Contents), (QStringList{"temp/01180001.pkt", "(1.MSG)"}));
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().DeleteAll();
    }
    page.Rebuild();
    for (int column = 0; column < MailQueuePage::kColumns; ++column)
        QCOMPARE(page.ColumnList(MailQueuePage::Column(column)).count(), 0);
}

void PagesTest::pollQueueLines()
{
    const struct {
        const char* address;
        int tries;
        PollState state;
        const char* line;
    } cases[] = {
        {"2:280/1.0", 0, PollState::Pending, "2:280/1.0 (pending, 0 tries)"},
        {"2:280/1.0", 1, PollState::Pending, "2:280/1.0 (pending, 1 try)"},
        {"2:280/1", 2, PollState::Pending, "2:280/1 (pending, 2 tries)"},
        {"2:280/1.0", 1, PollState::Calling, "2:280/1.0 (calling, 1st try)"},
        {"2:280/1.0", 12, PollState::Calling, "2:280/1.0 (calling, 12th try)"},
        {"2:280/1.0", 22, PollState::Calling, "2:280/1.0 (calling, 22nd try)"},
    };
    PollQueueList queue;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        PollQueueEntry entry{};
        SetField(entry.address, c.address);
        entry.tries = c.tries;
        entry.state = c.state;
        QCOMPARE(PollQueueLine(entry), std::string(c.line));
        queue.Add(entry);
        expected.push_back(c.line);
    }
    QCOMPARE(PollQueueLines(queue), expected);
    QVERIFY(PollQueueLines(PollQueueList{}).empty());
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
