#include <chrono>
#include <filesystem>
#include <mutex>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "binkd_peer.h"
#include "core/fixed_text.h"
#include "core/poll_flags.h"
#include "dialog_scene.h"
#include "netmail/mail_queue.h"
#include "netmail/stored_message.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "poll/poll_thread.h"
#include "test_settings.h"
#include "ui/kit/new_name_dialog.h"
#include "ui/netmail/file_order_dialog.h"
#include "ui/netmail/manager_dialog.h"
#include "ui/nodelist/browse_dialog.h"

namespace {

// A browse step that types an address and a name and closes with OK, or with Esc when address
// is null.
std::function<void(BrowseDialog*)> Choose(const char* address, const char* name = "John")
{
    return [address, name](BrowseDialog* dialog) {
        if (address == nullptr) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        Child<QLineEdit>(dialog, "lastName")->setText(name);
        Child<QLineEdit>(dialog, "address")->setText(address);
        dialog->accept();
    };
}

StoredMessage Load(const DialogScene& scene, const QString& name)
{
    StoredMessage message;
    if (LoadStoredMessage(scene.NetmailDir() + name.toStdString(), message) != LoadResult::Ok)
        qWarning("cannot read %s", qPrintable(name));
    return message;
}

QString Text(std::string_view text) { return QString::fromLatin1(text.data(), text.size()); }

// The mail-queue records as "boss, point, password: kind file, ...".
QStringList QueueRecords()
{
    QStringList records;
    std::scoped_lock hold(ProcessLock());
    MailQueueList& queue = MailQueue();
    for (MailQueuePacket* packet = queue.First(); packet != nullptr; packet = queue.Next(packet)) {
        QString record = Text(FieldText(packet->bossAddressString)) + ", " +
                         Text(FieldText(packet->pointAddressString)) + ", " +
                         Text(FieldText(packet->passwordPacket)) + ":";
        for (const MailQueueEntry& entry : packet->entries)
            record += QString(" %1 %2").arg(int(entry.kind)).arg(Text(FieldText(entry.fileName)));
        records.append(record);
    }
    return records;
}

} // namespace

class NetmailDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { StartRequest() = false; }
    void requestOpensTheBrowseDialogUntilAnAddressHasItsPoint();
    void requestWritesOneMessagePerFileToTheNode_data();
    void requestWritesOneMessagePerFileToTheNode();
    void transmitGoesToThePointThroughTheNodeAndPollsIt();
    void transmitOfALongPathGoesThroughTheSpool();
    void requestSentDirectCallsANodeFoundByItsNodelistFlagsOverBinkp();
    void fileDialogAppendsEachChosenPath();
    void overlongListsAreRefused_data();
    void overlongListsAreRefused();
    void managerDialogNeedsABoss();
    void newNameDialogChangesTheNameOnlyOnOk();
};

void NetmailDialogsTest::requestOpensTheBrowseDialogUntilAnAddressHasItsPoint()
{
    DialogScene scene;
    ModalScript script;
    script.Then<BrowseDialog>(Choose(nullptr))
        .Then<BrowseDialog>(Choose("2:280/5"))
        .Then<BrowseDialog>(Choose("2:280/5.3"));
    FileOrderDialog dialog(nullptr, FileOrderKind::Request);
    dialog.show();
    QTRY_VERIFY(script.Done());
    QTRY_COMPARE(Child<QLineEdit>(&dialog, "address")->text(), "2:280/5.3 (John)");
    QCOMPARE(scene.BoxTexts(), (QStringList{"Invalid address", "Invalid address"}));
}

void NetmailDialogsTest::requestWritesOneMessagePerFileToTheNode_data()
{
    QTest::addColumn<bool>("nodeIsBoss");
    QTest::addColumn<QString>("record");
    QTest::newRow("no boss: slot 1's point, no password")
        << false << "2:280/5.0, 2:280/1.5, : 1 README !pw 1 FILES 1 NODELIST.Z";
    QTest::newRow("a boss: its point and packet password")
        << true << "2:280/5.0, 2:280/5.7, PKTPW: 1 README !pw 1 FILES 1 NODELIST.Z";
}

void NetmailDialogsTest::requestWritesOneMessagePerFileToTheNode()
{
    QFETCH(bool, nodeIsBoss);
    QFETCH(QString, record);
    DialogScene scene;
    if (nodeIsBoss) {
        BossInfo& boss = scene.settings.bossTable[2];
        SetField(boss.bossName, "Five");
        boss.bossAddress = {2, 280, 5, 0};
        boss.pointAddress = {2, 280, 5, 7};
        SetField(boss.bossAddressString, "2:280/5.0");
        SetField(boss.passwordPacket, "PKTPW");
        scene.Publish();
    }
    ModalScript script;
    script.Then<BrowseDialog>(Choose("2:280/5.3"));
    FileOrderDialog dialog(nullptr, FileOrderKind::Request);
    dialog.show();
    QTRY_VERIFY(script.Done());
    Child<QPlainTextEdit>(&dialog, "files")->setPlainText("README !pw\nFILES\nNODELIST.Z");
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(scene.BoxTexts(), QStringList{});

    QCOMPARE(scene.MessageNames(), (QStringList{"1.msg", "2.msg", "3.msg"}));
    QStringList subjects;
    for (const QString& name : scene.MessageNames()) {
        StoredMessage message = Load(scene, name);
        const MessageHeader& header = message.header;
        subjects.append(Text(FieldText(header.subject)));
        QCOMPARE(Text(FieldText(header.toUserName)), "Rob Five");
        QCOMPARE(Text(FieldText(header.fromUserName)), "Paul Point");
        QCOMPARE(header.attribute, std::uint16_t(0x0983));
        QCOMPARE((NetAddress{header.destZone, header.destNet, header.destNode, header.destPoint}),
                 (NetAddress{2, 280, 5, 0}));
        QVERIFY(message.text.find("TOPT") == std::string::npos);
    }
    QCOMPARE(subjects, (QStringList{"README !pw", "FILES", "NODELIST.Z"}));
    QCOMPARE(QueueRecords(), QStringList{record});
    QCOMPARE(ReadWholeFile(scene.TempDir() + "01180005.req"),
             "README !pw\r\nFILES\r\nNODELIST.Z\r\n");
    QCOMPARE(PollQueueAddresses(), QStringList{});
    QVERIFY(!StartRequest());
}

void NetmailDialogsTest::transmitGoesToThePointThroughTheNodeAndPollsIt()
{
    DialogScene scene;
    std::string report = scene.Path("report.zip");
    WriteWholeFile(report, "zip");
    ModalScript script;
    script.Then<BrowseDialog>(Choose("2:280/5.3"));
    FileOrderDialog dialog(nullptr, FileOrderKind::Transmit);
    dialog.show();
    QTRY_VERIFY(script.Done());
    Child<QPlainTextEdit>(&dialog, "files")->setPlainText(QString::fromStdString(report));
    Child<QCheckBox>(&dialog, "sendDirect")->setChecked(true);
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QCOMPARE(scene.MessageNames(), QStringList{"1.msg"});
    StoredMessage message = Load(scene, "1.msg");
    QCOMPARE(message.header.attribute, std::uint16_t(0x0193));
    QCOMPARE(message.header.destPoint, std::uint16_t(3));
    QVERIFY(message.text.find("\x01TOPT 3\r") != std::string::npos);
    QCOMPARE(Text(FieldText(message.header.subject)), QString::fromStdString(report));
    QCOMPARE(QueueRecords(),
             QStringList{"2:280/5.0, 2:280/1.5, : 2 " + QString::fromStdString(report)});
    QCOMPARE(ReadWholeFile(scene.TempDir() + "01180005.fil"), report + " ");
    QCOMPARE(PollQueueAddresses(), QStringList{"2:280/5.0"});
    QVERIFY(StartRequest());
}

void NetmailDialogsTest::transmitOfALongPathGoesThroughTheSpool()
{
    DialogScene scene;
    std::string folder = scene.Path(std::string(70, 'd'));
    std::filesystem::create_directories(folder);
    std::string report = folder + "/report.zip";
    WriteWholeFile(report, "zip");
    ModalScript script;
    script.Then<BrowseDialog>(Choose("2:280/5.3"));
    FileOrderDialog dialog(nullptr, FileOrderKind::Transmit);
    dialog.show();
    QTRY_VERIFY(script.Done());
    Child<QPlainTextEdit>(&dialog, "files")
        ->setPlainText(QString::fromStdString("/short/missing.zip\n" + report));
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QCOMPARE(scene.MessageNames(), (QStringList{"1.msg", "2.msg"}));
    std::string subject(FieldText(Load(scene, "2.msg").header.subject));
    QVERIFY(subject.starts_with(scene.TempDir() + "spool/"));
    QVERIFY(subject.ends_with("/report.zip"));
    QCOMPARE(ReadWholeFile(subject), std::string("zip"));
    QCOMPARE(ReadWholeFile(report), std::string("zip"));
}

void NetmailDialogsTest::requestSentDirectCallsANodeFoundByItsNodelistFlagsOverBinkp()
{
    QVERIFY(BinkdBoss::IsInstalled());
    DialogScene scene;
    BinkdBoss binkd(scene.Path("binkd"));
    QVERIFY2(binkd.Start(), binkd.Log().c_str());
    // binkd plays 2:280/1, which is no boss here: only its nodelist line tells where it is.
    SetBoss(scene.settings.bossTable[0], "Other Boss", {2, 280, 2, 0}, {2, 280, 2, 7});
    scene.settings.configuration.dirIncoming = scene.Path("");
    scene.Publish();
    const std::string port = std::to_string(binkd.Port());
    WriteWholeFile(scene.Path("segment"),
                   "Zone,2,Europe,Somewhere_Europe,Eve_Europe,-Unpublished-,300\r\n"
                   "Host,280,Dutch_Net,Amsterdam,Dirk_Host,-Unpublished-,300\r\n"
                   ",1,Loopback_Node,Here,Lou_Loop,-Unpublished-,300,CM,IBN:127.0.0.1:" +
                       port + "\r\n");
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    QCOMPARE(
        CompileNodelistFiles({scene.Path("segment")}, scene.Path("nodelist"), warnings, compiled),
        CompileResult::Ok);

    ModalScript script;
    script.Then<BrowseDialog>(Choose("2:280/1.1", "Lou"));
    FileOrderDialog dialog(nullptr, FileOrderKind::Request);
    dialog.show();
    QTRY_VERIFY(script.Done());
    Child<QPlainTextEdit>(&dialog, "files")->setPlainText("README");
    Child<QCheckBox>(&dialog, "sendDirect")->setChecked(true);
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(PollQueueAddresses(), QStringList{"2:280/1.0"});

    // What the poll thread runs after the dialog's start request.
    PollRunCounts counts;
    QCOMPARE(RunPolling(PollTiming{std::chrono::milliseconds(5)}, {}, counts), RunEnd::Finished);
    QCOMPARE(counts.reached, 1);
    const std::vector<std::string> log = scene.port.LogLines();
    const std::string way = "2:280/1.0: binkp 127.0.0.1:" + port + " (from the nodelist's IBN)";
    QVERIFY2(std::find(log.begin(), log.end(), way) != log.end(), way.c_str());
    QVERIFY2(binkd.AwaitLog("done (from 2:280/2.7@fidonet, OK"), binkd.Log().c_str());
    QCOMPARE(ReadWholeFile(binkd.Root() + "/insecure/01180001.req"), "README\r\n");
}

void NetmailDialogsTest::fileDialogAppendsEachChosenPath()
{
    DialogScene scene;
    std::string first = scene.Path("first.zip");
    std::string second = scene.Path("second.zip");
    WriteWholeFile(first, "1");
    WriteWholeFile(second, "2");
    auto choose = [](const std::string& path) {
        return [path](QFileDialog* files) {
            QCOMPARE(files->windowTitle(), "Choose file to transmit");
            files->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(files)->accept(); // QFileDialog hides it
        };
    };
    ModalScript script;
    script.Then<BrowseDialog>(Choose("2:280/5.3"))
        .Then<QFileDialog>(choose(first))
        .Then<QFileDialog>(choose(second));
    FileOrderDialog dialog(nullptr, FileOrderKind::Transmit);
    dialog.show();
    auto* files = Child<QPlainTextEdit>(&dialog, "files");
    files->setPlainText("/already/there");
    QTRY_COMPARE(Child<QLineEdit>(&dialog, "address")->text(), "2:280/5.3 (John)");
    ClickLater(Child<QPushButton>(&dialog, "fileDialog"));
    QTRY_VERIFY(files->toPlainText().count('\n') == 2);
    ClickLater(Child<QPushButton>(&dialog, "fileDialog"));
    QTRY_VERIFY(script.Done());
    QTRY_COMPARE(files->toPlainText(),
                 QString::fromStdString("/already/there\n" + first + "\n" + second + "\n"));
}

void NetmailDialogsTest::overlongListsAreRefused_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("warning");
    QString longList;
    while (longList.size() < 1000)
        longList += "FILE" + QString::number(longList.size()) + "\n";
    QTest::newRow("list") << longList
                          << "The files listed hold 1135 characters, but only 999 fit (a line end "
                             "counts as two). Nothing was sent; please split them.";
    QString longLine = "/" + QString(71, 'x');
    QTest::newRow("line") << "short\n" + longLine
                          << "A message holds at most 71 characters of a file line; this one is "
                             "longer: " +
                                 longLine;
}

void NetmailDialogsTest::overlongListsAreRefused()
{
    QFETCH(QString, list);
    QFETCH(QString, warning);
    DialogScene scene;
    ModalScript script;
    script.Then<BrowseDialog>(Choose("2:280/5.3"));
    FileOrderDialog dialog(nullptr, FileOrderKind::Request);
    dialog.show();
    QTRY_VERIFY(script.Done());
    Child<QPlainTextEdit>(&dialog, "files")->setPlainText(list);
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(scene.BoxTexts(), QStringList{warning});
    QVERIFY(dialog.isVisible());
    QCOMPARE(scene.MessageNames(), QStringList{});
    QCOMPARE(Child<QPlainTextEdit>(&dialog, "files")->toPlainText(), list);
}

void NetmailDialogsTest::managerDialogNeedsABoss()
{
    DialogScene scene;
    ManagerDialog dialog(nullptr, Manager::FileMgr);
    dialog.show();
    auto* bosses = Child<QListWidget>(&dialog, "bosses");
    QCOMPARE(bosses->count(), 2);
    QCOMPARE(bosses->item(1)->text(), "2:281/3.0 (Lost Boss)");
    Child<QPlainTextEdit>(&dialog, "commands")->setPlainText("%LIST\n%HELP");
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(scene.BoxTexts(), QStringList{"You haven't selected a boss yet"});
    QVERIFY(dialog.isVisible());

    bosses->setCurrentRow(1);
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(scene.MessageNames(), QStringList{"1.msg"});
    StoredMessage message = Load(scene, "1.msg");
    QCOMPARE(Text(FieldText(message.header.toUserName)), "FileMgr");
    QCOMPARE(Text(FieldText(message.header.subject)), "FILEPW");
    QVERIFY(message.text.find("%LIST\r\n%HELP\r") != std::string::npos);
    QCOMPARE(QueueRecords(), QStringList{"2:281/3.0, 2:281/3.9, : 4 "});
}

void NetmailDialogsTest::newNameDialogChangesTheNameOnlyOnOk()
{
    DialogScene scene;
    std::string name = "Old Boss";
    ModalScript script;
    script
        .Then<QDialog>([](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), "Osgrave Tidewell/2 - New name");
            QTest::keyClicks(Child<QLineEdit>(dialog, "name"), "New Boss");
            QTest::keyClick(dialog, Qt::Key_Escape);
        })
        .Then<QDialog>([](QDialog* dialog) {
            QTest::keyClicks(Child<QLineEdit>(dialog, "name"), QString(40, 'n'));
            QTest::keyClick(Child<QLineEdit>(dialog, "name"), Qt::Key_Return);
        });
    QVERIFY(!AskNewName(nullptr, name));
    QCOMPARE(name, "Old Boss");
    QVERIFY(AskNewName(nullptr, name));
    QCOMPARE(name, std::string(32, 'n'));
    QVERIFY(script.Done());
}

QTEST_MAIN(NetmailDialogsTest)
#include "netmail_dialogs_test.moc"
