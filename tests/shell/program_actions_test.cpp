#include <filesystem>
#include <mutex>

#include <QLineEdit>
#include <QTest>

#include "core/poll_flags.h"
#include "dialog_scene.h"
#include "netmail/mail_queue.h"
#include "netmail_fixture.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "shell/main_commands.h"
#include "test_settings.h"
#include "ui/nodelist/browse_dialog.h"

// The menu's dialog commands of the running program open their dialogs, owned by the main window.
class ProgramActionsTest : public QObject {
    Q_OBJECT
private slots:
    void dialogCommandsOpenTheirDialogs_data();
    void dialogCommandsOpenTheirDialogs();
    void pollCommandsSeeTheMessagesWrittenSinceTheLastScan_data();
    void pollCommandsSeeTheMessagesWrittenSinceTheLastScan();
};

using CommandOf = std::function<void()> MainActions::*;
Q_DECLARE_METATYPE(CommandOf)

using ActionOf = WindowAction MainActions::*;
Q_DECLARE_METATYPE(ActionOf)

void ProgramActionsTest::dialogCommandsOpenTheirDialogs_data()
{
    QTest::addColumn<ActionOf>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("browseFirst");
    QTest::newRow("search") << &MainActions::searchInNodelist
                            << "Osgrave Tidewell/2 - Browse in nodelist" << false;
    QTest::newRow("request") << &MainActions::requestFile << "Osgrave Tidewell/2 - Request a file"
                             << true;
    QTest::newRow("transmit") << &MainActions::transmitFile << "Osgrave Tidewell/2 - Transmit files"
                              << true;
    QTest::newRow("areamgr") << &MainActions::sendAreaMgrRequest
                             << "Osgrave Tidewell/2 - AreaMgr request" << false;
    QTest::newRow("filemgr") << &MainActions::sendFileMgrRequest
                             << "Osgrave Tidewell/2 - FileMgr request" << false;
    QTest::newRow("poll queue") << &MainActions::changePollQueue
                                << "Osgrave Tidewell/2 - Change poll queue" << false;
}

void ProgramActionsTest::dialogCommandsOpenTheirDialogs()
{
    QFETCH(ActionOf, action);
    QFETCH(QString, title);
    QFETCH(bool, browseFirst);
    DialogScene scene;
    QWidget owner;
    QString openedTitle;
    QWidget* openedOwner = nullptr;
    ModalScript script;
    if (browseFirst) {
        script.Then<BrowseDialog>([](BrowseDialog* browse) {
            browse->findChild<QLineEdit*>("address")->setText("2:280/1.0");
            browse->accept();
        });
    }
    script.Then<QDialog>([&](QDialog* dialog) {
        openedTitle = dialog->windowTitle();
        openedOwner = dialog->parentWidget();
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    (ProgramActions().*action)(&owner);
    QVERIFY(script.Done());
    QCOMPARE(openedTitle, title);
    QCOMPARE(openedOwner, &owner);
    QCOMPARE(scene.MessageNames(), QStringList{});
}

void ProgramActionsTest::pollCommandsSeeTheMessagesWrittenSinceTheLastScan_data()
{
    QTest::addColumn<CommandOf>("command");
    QTest::newRow("send all mail") << &MainActions::queueAllMail;
    QTest::newRow("send all mail to bosses") << &MainActions::queueBossesWithMail;
    QTest::newRow("poll all bosses") << &MainActions::queueAllBosses;
}

// A message written after the last rescan goes with the next poll or send command.
void ProgramActionsTest::pollCommandsSeeTheMessagesWrittenSinceTheLastScan()
{
    QFETCH(CommandOf, command);
    DialogScene scene;
    std::filesystem::create_directories(scene.Path("netmail"));
    std::filesystem::create_directories(scene.Path("temp"));
    Settings settings{};
    settings.configuration.dirNetmail = scene.Path("netmail/");
    settings.configuration.dirTemp = scene.Path("temp/");
    SetBoss(settings.bossTable[0], "Boss One", {2, 280, 1, 0}, {2, 280, 1, 5}, "2:*");
    ReplaceSettings(settings);
    WriteWholeFile(scene.Path("netmail/1.msg"), MessageBytes(MessageDraft{}));
    (ProgramActions().*command)();
    std::scoped_lock hold(ProcessLock());
    QCOMPARE(MailQueue().Size(), 1u);
    QVERIFY(PollQueue().First() != nullptr);
    QCOMPARE(FieldText(PollQueue().First()->address), "2:280/1.0");
    PollQueue().DeleteAll();
    MailQueue().DeleteAll();
    StartRequest() = false;
}

QTEST_MAIN(ProgramActionsTest)
#include "program_actions_test.moc"
