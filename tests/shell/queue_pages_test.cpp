#include <filesystem>
#include <mutex>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "core/fixed_text.h"
#include "netmail/held_mail.h"
#include "netmail/mail_queue.h"
#include "platform/process_lock.h"
#include "scratch_dir.h"
#include "shell/mail_queue_model.h"
#include "shell/message_viewer.h"
#include "shell/poll_queue_model.h"
#include "shell/queue_pages.h"
#include "shell/queue_rows.h"
#include "shell_scene.h"

namespace {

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

// A stored message of 190 header bytes and its text.
void WriteStoredMessage(const std::string& path, const char* to, const char* subject,
                        const std::string& text)
{
    MessageHeader header{};
    SetField(header.fromUserName, "Point User");
    SetField(header.toUserName, to);
    SetField(header.subject, subject);
    SetField(header.dateTime, "16 Dec 26  21:50:13");
    const MessageHeaderBytes bytes = EncodeMessageHeader(header);
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()) + text);
}

// The queue fixture: the boss 2:280/1 with a packet, a request list, a message, a request and an
// attach of two files; 2:2410/300 with a packet and a crash message whose file is gone.
struct QueueFixture {
    explicit QueueFixture(const ScratchDir& dir)
        : netmail(dir.File("netmail") + "/")
    {
        std::filesystem::create_directories(netmail);
        std::filesystem::create_directories(dir.File("temp"));
        WriteStoredMessage(netmail + "12.MSG", "Boss User", "Hello", "Some text\r");
        WriteStoredMessage(netmail + "13.MSG", "Allfix", "NODELIST", "");
        WriteStoredMessage(netmail + "14.MSG", "Boss User", "a.zip b.zip", "");
        WriteWholeFile(dir.File("temp/01180001.pkt"), std::string(1432, 'P'));
        WriteWholeFile(dir.File("temp/01180001.req"), "NODELIST\r\n");
        WriteWholeFile(dir.File("temp/01180001.fil"), ""); // names nothing: no row
        MailQueuePacket boss{};
        boss.bossAddress = {2, 280, 1, 0};
        boss.pktSize = 1432;
        boss.pktName = dir.File("temp/01180001.pkt");
        boss.reqName = dir.File("temp/01180001.req");
        boss.filName = dir.File("temp/01180001.fil");
        boss.entries = {
            Entry("12.MSG", "", MailKind::Normal),
            Entry("13.MSG", "NODELIST", MailKind::FileRequest),
            Entry("14.MSG", "/out/a.zip", MailKind::FileAttach, AttachAction::Delete, 99),
            Entry("14.MSG", "/out/b.zip", MailKind::FileAttach, AttachAction::Delete, 1),
        };
        MailQueuePacket other{};
        other.bossAddress = {2, 2410, 300, 0};
        other.pktSize = 60;
        other.pktName = "temp/096A012C.pkt";
        other.held = true;
        other.entries = {Entry("15.MSG", "", MailKind::Crash)};
        packets = {boss, other};
    }

    // The same packets in the program's mail queue.
    void Queue() const
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().DeleteAll();
        for (const MailQueuePacket& packet : packets)
            MailQueue().Add(packet);
    }

    std::string netmail;
    std::vector<MailQueuePacket> packets;
};

QString Cell(const QAbstractItemModel& model, int row, int column, const QModelIndex& parent = {})
{
    return model.index(row, column, parent).data().toString();
}

// A row of the tree as its cells' texts.
QStringList RowTexts(const QAbstractItemModel& model, int row, const QModelIndex& parent = {})
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(parent); ++column)
        texts.append(Cell(model, row, column, parent));
    return texts;
}

// Makes the row under the destination with this file current in the page's view.
void SelectFile(MailQueuePage& page, const QString& file)
{
    const QAbstractItemModel& model = *page.View().model();
    for (int group = 0; group < model.rowCount(); ++group) {
        const QModelIndex parent = model.index(group, 0);
        for (int row = 0; row < model.rowCount(parent); ++row) {
            if (Cell(model, row, MailQueueModel::File, parent) == file) {
                page.View().setCurrentIndex(model.index(row, 0, parent));
                return;
            }
        }
    }
    QFAIL(qPrintable("no row for " + file));
}

} // namespace

class QueuePagesTest : public QObject {
    Q_OBJECT
private slots:
    void mailQueueGroupsForEachKind();
    void mailQueueModelRowsAndColumns();
    void outboundGroupsForEachKind();
    void pollQueueTable();
    void pollQueueMenuRunsTheMailerCommands();
    void holdAndReleaseADestination();
    void deleteMovesTheMessageIntoDeleted();
    void showMessageOpensAReadOnlyViewer();
    void messageTextAsLines();
};

void QueuePagesTest::mailQueueGroupsForEachKind()
{
    ScratchDir dir;
    QueueFixture fixture(dir);
    const std::vector<MailQueueGroup> groups = MailQueueGroups(fixture.packets, fixture.netmail);
    const std::vector<MailQueueGroup> expected = {
        {{2, 280, 1, 0},
         false,
         false,
         {
             {"packet", "", "", 1432, dir.File("temp/01180001.pkt"), ""},
             {"request list", "", "", 10, dir.File("temp/01180001.req"), ""},
             {"msg", "Boss User", "Hello", 200, "12.MSG", "12.MSG"},
             {"req", "Allfix", "NODELIST", 190, "13.MSG", "13.MSG"},
             {"file (kill)", "Boss User", "a.zip b.zip", 190, "14.MSG", "14.MSG"},
         }},
        {{2, 2410, 300, 0},
         true,
         false,
         {
             {"packet", "", "", 60, "temp/096A012C.pkt", ""},
             {"crash", "", "", std::nullopt, "15.MSG", "15.MSG"},
         }},
    };
    QCOMPARE(groups.size(), expected.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        QCOMPARE(groups[g].held, expected[g].held);
        QCOMPARE(groups[g].items.size(), expected[g].items.size());
        for (std::size_t i = 0; i < groups[g].items.size(); ++i) {
            const MailQueueItem& item = groups[g].items[i];
            QCOMPARE(item.type, expected[g].items[i].type);
            QCOMPARE(item.recipient, expected[g].items[i].recipient);
            QCOMPARE(item.subject, expected[g].items[i].subject);
            QCOMPARE(item.size, expected[g].items[i].size);
            QCOMPARE(item.file, expected[g].items[i].file);
            QCOMPARE(item.msgName, expected[g].items[i].msgName);
        }
    }
    QVERIFY(groups == expected);
}

void QueuePagesTest::mailQueueModelRowsAndColumns()
{
    ScratchDir dir;
    QueueFixture fixture(dir);
    MailQueueModel model;
    model.SetGroups(MailQueueGroups(fixture.packets, fixture.netmail));
    QCOMPARE(model.columnCount(), MailQueueModel::kColumns);
    QStringList headings;
    for (int column = 0; column < MailQueueModel::kColumns; ++column)
        headings.append(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    QCOMPARE(headings,
             (QStringList{"Destination", "Type", "Recipient", "Subject", "Size", "File"}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(RowTexts(model, 0), (QStringList{"2:280/1.0", "", "", "", "", ""}));
    QCOMPARE(RowTexts(model, 1), (QStringList{"2:2410/300.0", "held", "", "", "", ""}));
    const QModelIndex boss = model.index(0, 0);
    QCOMPARE(model.rowCount(boss), 5);
    QCOMPARE(RowTexts(model, 2, boss),
             (QStringList{"", "msg", "Boss User", "Hello", "200", "12.MSG"}));
    const QModelIndex other = model.index(1, 0);
    QCOMPARE(model.rowCount(other), 2);
    QCOMPARE(RowTexts(model, 1, other), (QStringList{"", "crash", "", "", "?", "15.MSG"}));
    QCOMPARE(model.parent(model.index(1, 3, other)), other);
    QCOMPARE(model.rowCount(model.index(1, 3, other)), 0); // items have no rows below them
    QCOMPARE(model.ItemAt(model.index(1, 3, other))->msgName, std::string("15.MSG"));
    QVERIFY(model.ItemAt(other) == nullptr);
    QCOMPARE(model.GroupAt(model.index(1, 3, other))->address, (NetAddress{2, 2410, 300, 0}));

    // Sorted by size as numbers, within each destination.
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(MailQueueModel::kSortRole);
    sorted.sort(MailQueueModel::Size, Qt::DescendingOrder);
    const QModelIndex sortedBoss = sorted.index(0, 0);
    QStringList sizes;
    for (int row = 0; row < sorted.rowCount(sortedBoss); ++row)
        sizes.append(Cell(sorted, row, MailQueueModel::Size, sortedBoss));
    QCOMPARE(sizes, (QStringList{"1432", "200", "190", "190", "10"}));

    // Destinations by value: as text 2:2410 would come before 2:280.
    sorted.sort(MailQueueModel::Destination, Qt::AscendingOrder);
    QCOMPARE(Cell(sorted, 0, MailQueueModel::Destination), QStringLiteral("2:280/1.0"));
    QCOMPARE(Cell(sorted, 1, MailQueueModel::Destination), QStringLiteral("2:2410/300.0"));
}

void QueuePagesTest::outboundGroupsForEachKind()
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
        item({2, 280, 2, 0}, BsoFileKind::Other, Flavour::Normal, "/o/01180002.bsy", 0),
    };
    const std::vector<MailQueueGroup> expected = {
        {{2, 280, 1, 0},
         false,
         true,
         {{"packet (crash)", "", "", 300, "/o/01180001.cut", ""},
          {"file (normal)", "", "", 5, scratch.File("bundle.su0"), ""}}},
        {{2, 280, 1, 7}, false, true, {{"req", "", "", 9, "/o/01180001.pnt/00000007.req", ""}}},
    };
    QVERIFY(OutboundGroups(items) == expected);
}

void QueuePagesTest::pollQueueTable()
{
    ShellScene scene;
    ClearPollQueue();
    AddToPollQueue("2:280/1.0");
    AddToPollQueue("2:2410/300");
    {
        std::scoped_lock hold(ProcessLock());
        PollQueueEntry* first = PollQueue().First();
        first->state = PollState::Calling;
        first->tries = 2;
    }
    PollQueuePage page;
    page.Rebuild();
    const QAbstractItemModel& model = *page.View().model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Tries"));
    QCOMPARE(RowTexts(model, 0), (QStringList{"2:280/1.0", "calling", "2"}));
    QCOMPARE(RowTexts(model, 1), (QStringList{"2:2410/300", "pending", "0"}));
    page.View().sortByColumn(PollQueueModel::Tries, Qt::AscendingOrder);
    QCOMPARE(Cell(model, 0, PollQueueModel::Address), QStringLiteral("2:2410/300"));
    ClearPollQueue(); // the system being called stays
    page.Rebuild();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(RowTexts(model, 0), (QStringList{"2:280/1.0", "calling", "2"}));

    // Addresses by value: as text 2:280/10 would come before 2:280/9.
    AddToPollQueue("2:280/10");
    AddToPollQueue("2:280/9");
    page.Rebuild();
    page.View().sortByColumn(PollQueueModel::Address, Qt::AscendingOrder);
    QStringList addresses;
    for (int row = 0; row < model.rowCount(); ++row)
        addresses.append(Cell(model, row, PollQueueModel::Address));
    QCOMPARE(addresses, (QStringList{"2:280/1.0", "2:280/9", "2:280/10"}));
    {
        std::scoped_lock hold(ProcessLock());
        PollQueue().DeleteAll();
    }
}

void QueuePagesTest::pollQueueMenuRunsTheMailerCommands()
{
    ShellScene scene;
    PollQueuePage page;
    QList<CommandId> dispatched;
    page.SetDispatch([&dispatched](CommandId id) { dispatched.append(id); });
    page.resize(300, 200);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList texts;
    // The menu shows at the pointer and waits: it is read and its "Continue polling" chosen.
    QTimer::singleShot(0, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("C&ontinue polling")) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
        menu->close();
    });
    emit page.View().customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(texts, (QStringList{"&Change poll queue", "C&lear poll queue", "-",
                                 "C&ontinue polling", "&Stop polling", "&Abort polling"}));
    QCOMPARE(dispatched, (QList<CommandId>{CommandId::ContinuePolling}));
}

void QueuePagesTest::holdAndReleaseADestination()
{
    ShellScene scene;
    QueueFixture fixture(scene.Directory());
    fixture.packets[1].held = false;
    fixture.Queue();
    MailQueuePage page;
    page.Rebuild();
    SelectFile(page, "12.MSG"); // any row of the destination
    QVERIFY(page.HoldAction().isEnabled());
    QCOMPARE(page.HoldAction().text(), QStringLiteral("&Hold destination"));
    page.HoldAction().trigger();
    QCOMPARE(ReadWholeFile(kHeldMailName), "2:280/1.0\n");
    {
        std::scoped_lock hold(ProcessLock());
        QVERIFY(MailQueue().First()->held);
    }
    QCOMPARE(Cell(*page.View().model(), 0, MailQueueModel::Type), QStringLiteral("held"));

    // The rebuilt tree keeps the row current.
    QCOMPARE(page.View().currentIndex().siblingAtColumn(MailQueueModel::File).data().toString(),
             QStringLiteral("12.MSG"));
    QCOMPARE(page.HoldAction().text(), QStringLiteral("&Release destination"));
    page.HoldAction().trigger();
    QCOMPARE(ReadWholeFile(kHeldMailName), "");
    QCOMPARE(Cell(*page.View().model(), 0, MailQueueModel::Type), QString());
    std::scoped_lock hold(ProcessLock());
    QVERIFY(!MailQueue().First()->held);
    MailQueue().DeleteAll();
}

void QueuePagesTest::deleteMovesTheMessageIntoDeleted()
{
    ShellScene scene;
    QueueFixture fixture(scene.Directory());
    Settings settings = SettingsSnapshot();
    settings.configuration.dirNetmail = "netmail/";
    ReplaceSettings(settings);
    fixture.Queue();
    std::filesystem::create_directories("netmail/deleted");
    WriteWholeFile("netmail/deleted/12.MSG", "deleted before");
    MailQueuePage page;
    QStringList asked;
    bool answer = false;
    int rescans = 0;
    page.SetConfirm([&](QWidget*, const QString& question) {
        asked.append(question);
        return answer;
    });
    page.SetRescan([&] { ++rescans; });
    page.Rebuild();

    SelectFile(page, "temp/096A012C.pkt");
    QVERIFY(!page.DeleteAction().isEnabled()); // a packet is no message
    SelectFile(page, "12.MSG");
    QVERIFY(page.DeleteAction().isEnabled());
    page.DeleteAction().trigger(); // the user says no
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith("Delete message 12.MSG to Boss User, \"Hello\"?"),
             qPrintable(asked[0]));
    QVERIFY(QFile::exists("netmail/12.MSG"));
    QCOMPARE(rescans, 0);

    answer = true;
    page.DeleteAction().trigger();
    QVERIFY(!QFile::exists("netmail/12.MSG"));
    QCOMPARE(ReadWholeFile("netmail/deleted/12.MSG"), "deleted before");
    QCOMPARE(ReadWholeFile("netmail/deleted/12~1.MSG").substr(190), "Some text\r");
    QCOMPARE(rescans, 1);
    std::scoped_lock hold(ProcessLock());
    MailQueue().DeleteAll();
}

void QueuePagesTest::showMessageOpensAReadOnlyViewer()
{
    ShellScene scene;
    QueueFixture fixture(scene.Directory());
    Settings settings = SettingsSnapshot();
    settings.configuration.dirNetmail = "netmail/";
    ReplaceSettings(settings);
    fixture.Queue();
    MailQueuePage page;
    page.Rebuild();
    SelectFile(page, "12.MSG");
    QVERIFY(page.ShowMessageAction().isEnabled());
    page.ShowMessageAction().trigger();
    auto* viewer = page.findChild<MessageViewer*>();
    QVERIFY(viewer != nullptr);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Message 12.MSG"));
    auto* text = viewer->findChild<QPlainTextEdit*>();
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->toPlainText(), QStringLiteral("Some text\n"));
    viewer->close();
    std::scoped_lock hold(ProcessLock());
    MailQueue().DeleteAll();
}

void QueuePagesTest::messageTextAsLines()
{
    const struct {
        std::string text;
        const char* lines;
    } cases[] = {
        {"\x01INTL 2:280/1 2:280/1\rHello\r\nBye\r", "@INTL 2:280/1 2:280/1\nHello\nBye\n"},
        {"soft\x8dreturn\rwithin a \x01 line", "softreturn\nwithin a \x01 line"},
        {std::string("ends\0here", 9), "ends"},
    };
    for (const auto& c : cases)
        QCOMPARE(MessageViewer::ReadableText(c.text), QString::fromLatin1(c.lines));
}

QTEST_MAIN(QueuePagesTest)
#include "queue_pages_test.moc"
