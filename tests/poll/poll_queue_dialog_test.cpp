#include <mutex>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/fixed_text.h"
#include "core/poll_flags.h"
#include "dialog_scene.h"
#include "netmail/mail_queue.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "ui/nodelist/browse_dialog.h"
#include "ui/poll/poll_queue_dialog.h"

namespace {

QStringList Lines(PollQueueDialog& dialog, const char* list)
{
    QStringList lines;
    auto* widget = Child<QListWidget>(&dialog, list);
    for (int row = 0; row < widget->count(); ++row)
        lines.append(widget->item(row)->text());
    return lines;
}

// Queues the addresses; the one named calling is being called.
void FillPollQueue(const QStringList& addresses, const QString& calling = {})
{
    for (const QString& address : addresses)
        AddToPollQueue(address.toStdString());
    std::scoped_lock hold(ProcessLock());
    PollQueueList& queue = PollQueue();
    for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry)) {
        if (QString::fromLatin1(entry->address) == calling)
            entry->state = PollState::Calling;
    }
}

void QueueMailFor(const NetAddress& address)
{
    MailQueuePacket packet{};
    packet.bossAddress = address;
    SetField(packet.bossAddressString, FormatNetAddress(address));
    std::scoped_lock hold(ProcessLock());
    MailQueue().Add(packet);
}

void Click(PollQueueDialog& dialog, const char* button)
{
    Child<QPushButton>(&dialog, button)->click();
}

} // namespace

class PollQueueDialogTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { StartRequest() = false; }
    void okAtOnceKeepsTheEntriesInReverse();
    void escChangesNothing();
    void addingTheSameSystemTwiceGivesOneLine();
    void somebodyTwiceGivesTwoLinesButOneEntry();
    void somebodyWithoutAnAddressWarns();
    void emptyListLeavesOnlyTheCallAndNoStartRequest();
    void bossesWithMail();
    void allBossesInSlotOrder();
    void tabTakesTheColumnsOneAfterTheOther();
};

void PollQueueDialogTest::okAtOnceKeepsTheEntriesInReverse()
{
    DialogScene scene;
    FillPollQueue({"2:280/1.0", "2:281/3.0", "1:100/10.0"}, "1:100/10.0");
    PollQueueDialog dialog(nullptr);
    QCOMPARE(Lines(dialog, "nodesToPoll"), (QStringList{"1:100/10.0", "2:281/3.0", "2:280/1.0"}));
    scene.port.Clear();
    Click(dialog, "ok");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(PollQueueAddresses(), (QStringList{"1:100/10.0", "2:281/3.0", "2:280/1.0"}));
    QVERIFY(StartRequest());
    QVERIFY(scene.port.Count(WMP_POLLQUEUE_CHANGED) > 0);
    QCOMPARE(scene.port.Messages().back().message, WMP_POLLQUEUE_CHANGED);
}

void PollQueueDialogTest::escChangesNothing()
{
    DialogScene scene;
    FillPollQueue({"2:280/1.0", "2:281/3.0"});
    PollQueueDialog dialog(nullptr);
    dialog.show();
    Click(dialog, "removeAll");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(PollQueueAddresses(), (QStringList{"2:280/1.0", "2:281/3.0"}));
    QVERIFY(!StartRequest());
}

void PollQueueDialogTest::addingTheSameSystemTwiceGivesOneLine()
{
    DialogScene scene;
    QueueMailFor({2, 280, 5, 0});
    QueueMailFor({2, 280, 1, 0});
    PollQueueDialog dialog(nullptr);
    QCOMPARE(Lines(dialog, "mailOnHold"), (QStringList{"2:280/1.0", "2:280/5.0"}));
    Click(dialog, "add"); // nothing selected
    QCOMPARE(Lines(dialog, "nodesToPoll"), QStringList{});
    Child<QListWidget>(&dialog, "mailOnHold")->setCurrentRow(1);
    Click(dialog, "add");
    Click(dialog, "add");
    QCOMPARE(Lines(dialog, "nodesToPoll"), QStringList{"2:280/5.0"});
    Click(dialog, "addAll");
    QCOMPARE(Lines(dialog, "nodesToPoll"), (QStringList{"2:280/1.0", "2:280/5.0"}));
    Child<QListWidget>(&dialog, "nodesToPoll")->setCurrentRow(0);
    Click(dialog, "remove");
    QCOMPARE(Lines(dialog, "nodesToPoll"), QStringList{"2:280/5.0"});
}

void PollQueueDialogTest::somebodyTwiceGivesTwoLinesButOneEntry()
{
    DialogScene scene;
    auto choose = [](BrowseDialog* browse) {
        Child<QLineEdit>(browse, "address")->setText("2:280/1234.0");
        browse->accept();
    };
    ModalScript script;
    script.Then<BrowseDialog>(choose).Then<BrowseDialog>(choose);
    PollQueueDialog dialog(nullptr);
    dialog.show();
    Click(dialog, "somebody");
    Click(dialog, "somebody");
    QVERIFY(script.Done());
    QCOMPARE(Lines(dialog, "nodesToPoll"), (QStringList{"2:280/1234.0", "2:280/1234.0"}));
    Click(dialog, "ok");
    QCOMPARE(PollQueueAddresses(), QStringList{"2:280/1234.0"});
    QCOMPARE(scene.BoxTexts(), QStringList{});
}

void PollQueueDialogTest::somebodyWithoutAnAddressWarns()
{
    DialogScene scene;
    ModalScript script;
    script.Then<BrowseDialog>([](BrowseDialog* browse) { browse->reject(); });
    PollQueueDialog dialog(nullptr);
    dialog.show();
    Click(dialog, "somebody");
    QVERIFY(script.Done());
    QCOMPARE(scene.BoxTexts(), QStringList{"Invalid address"});
    QCOMPARE(Lines(dialog, "nodesToPoll"), QStringList{});
}

void PollQueueDialogTest::emptyListLeavesOnlyTheCallAndNoStartRequest()
{
    DialogScene scene;
    FillPollQueue({"2:280/1.0", "2:281/3.0"}, "2:280/1.0");
    PollQueueDialog dialog(nullptr);
    Click(dialog, "removeAll");
    Click(dialog, "ok");
    QCOMPARE(PollQueueAddresses(), QStringList{"2:280/1.0"});
    QVERIFY(!StartRequest());
}

void PollQueueDialogTest::bossesWithMail()
{
    DialogScene scene;
    PollQueueDialog empty(nullptr);
    Click(empty, "bossesWithMail");
    QCOMPARE(Lines(empty, "nodesToPoll"), QStringList{});
    QVERIFY(ProcessLock().try_lock()); // the walk let go of the lock
    ProcessLock().unlock();

    QueueMailFor({2, 281, 3, 0});
    QueueMailFor({2, 280, 5, 0}); // no boss
    PollQueueDialog dialog(nullptr);
    Click(dialog, "bossesWithMail");
    QCOMPARE(Lines(dialog, "nodesToPoll"), QStringList{"2:281/3.0"});
}

void PollQueueDialogTest::allBossesInSlotOrder()
{
    DialogScene scene;
    PollQueueDialog dialog(nullptr);
    Click(dialog, "allBosses");
    QCOMPARE(Lines(dialog, "nodesToPoll"), (QStringList{"2:281/3.0", "2:280/1.0"}));
}

void PollQueueDialogTest::tabTakesTheColumnsOneAfterTheOther()
{
    DialogScene scene;
    PollQueueDialog dialog(nullptr);
    QStringList chain;
    QWidget* widget = Child<QListWidget>(&dialog, "mailOnHold");
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0)
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != QStringLiteral("mailOnHold"));
    QCOMPARE(chain, (QStringList{"mailOnHold", "add", "addAll", "remove", "removeAll",
                                 "nodesToPoll", "bossesWithMail", "allBosses", "somebody", "ok"}));
}

QTEST_MAIN(PollQueueDialogTest)
#include "poll_queue_dialog_test.moc"
