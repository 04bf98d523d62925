#include <filesystem>

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "binkd_peer.h"
#include "core/starter_profile.h"
#include "ifcico_peer.h"
#include "modem_bank.h"
#include "netmail_fixture.h"
#include "notebook_scene.h"
#include "run_program.h"
#include "ui/kit/settings_page.h"

// A new user's first run: everything the program needs is entered in Setup, then a poll reaches
// the boss, with no hand-written TW.INI.
class SetupPollTest : public QObject {
    Q_OBJECT
private slots:
    void aBossEnteredInSetupIsPolled();
    void aBinkpBossEnteredOnAStarterProfileIsPolled();
};

namespace {

// What a point of 2:280/1 types, page by page; the directories are made beforehand.
void EnterEverything(SettingsNotebook* notebook, const std::string& modemPath)
{
    QTabWidget* tabs = notebook->Tabs();
    SettingsPage* modem = notebook->Page(0);
    Type(modem, "commport", QString::fromStdString(modemPath));
    Type(modem, "baudrate", "38400");
    Type(modem, "retryDelay", "0");
    Type(modem, "retryMax", "2");
    tabs->setCurrentIndex(1);
    SettingsPage* node = notebook->Page(1);
    Type(node, "siteName", "Test Point");
    Type(node, "netmail", "netmail");
    Type(node, "incoming", "in");
    Type(node, "temp", "temp");
    tabs->setCurrentIndex(4);
    SettingsPage* boss = notebook->Page(4);
    Child<QPushButton>(boss, "add")->click();
    Type(boss, "phone", "555-0001");
    Type(boss, "passwordSession", IfcicoBoss::kPassword);
    Type(boss, "routeTo", "2:*");
    Type(boss, "bossAddress", "2:280/1");
    Type(boss, "pointAddress", "2:280/1.5");
    Child<QPushButton>(notebook, "ok")->click();
}

// The README's walkthrough: on the starter profile only the Node and Boss pages are touched.
void EnterBinkpBoss(SettingsNotebook* notebook, const std::string& number)
{
    QTabWidget* tabs = notebook->Tabs();
    tabs->setCurrentIndex(1);
    SettingsPage* node = notebook->Page(1);
    Type(node, "siteName", "Test Point");
    Type(node, "yourName", "Test User");
    Type(node, "location", "Testtown");
    tabs->setCurrentIndex(4);
    SettingsPage* boss = notebook->Page(4);
    Child<QPushButton>(boss, "add")->click();
    Type(boss, "phone", QString::fromStdString(number));
    Type(boss, "passwordSession", BinkdBoss::kPassword);
    Type(boss, "routeTo", "2:*");
    Type(boss, "bossAddress", "2:280/1");
    Type(boss, "pointAddress", "2:280/1.5");
    Child<QPushButton>(notebook, "ok")->click();
}

} // namespace

void SetupPollTest::aBossEnteredInSetupIsPolled()
{
    QVERIFY(IfcicoBoss::IsInstalled());
    NotebookScene scene;
    QVERIFY(ConfigurationLoad());
    for (const char* directory : {"netmail", "in", "temp"})
        std::filesystem::create_directory(scene.File(directory));
    ModalScript script;
    script.Then<QDialog>([](QDialog* dialog) {
        Child<QLineEdit>(dialog, "name")->setText("Test Boss");
        dialog->accept();
    });
    QTimer::singleShot(0, [&scene] { EnterEverything(OpenedNotebook(), scene.File("modem")); });
    QVERIFY(OpenSettingsNotebook());
    ConfigurationSave(); // as Setup does
    QVERIFY(script.Done());
    std::string profile = ReadWholeFile(scene.File("TW.INI"));
    QVERIFY(profile.find("2:280/1.5") != std::string::npos);
    QVERIFY(profile.find(IfcicoBoss::kPassword) == std::string::npos);

    MessageDraft message;
    message.body = "Hello boss\r";
    WriteWholeFile(scene.File("netmail/1.msg"), MessageBytes(message));
    IfcicoBoss boss(scene.File("boss"));
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.txt", "a file from the boss");
    ModemBank modems(scene.File("modem"),
                     {{FakeModemOptions{}, [&boss](RemoteLine& remote) { boss.Answer(remote); }}});
    int status = RunProgram(TW_TWPOLL_PATH, {}, scene.File(""));
    QVERIFY2(status == 0, ReadWholeFile(scene.File("out.txt")).c_str());
    QCOMPARE(modems.Dialled(), std::vector<std::string>{"555-0001"});
    QCOMPARE(ReadWholeFile(scene.File("in/bossfile.txt")), "a file from the boss");
    QVERIFY(ReadWholeFile(boss.ProtectedInbound() + "01180001.pkt").find("Hello boss") !=
            std::string::npos);
}

void SetupPollTest::aBinkpBossEnteredOnAStarterProfileIsPolled()
{
    QVERIFY(BinkdBoss::IsInstalled());
    NotebookScene scene;
    std::string reason;
    QCOMPARE(PrepareWorkDirectory(scene.File("."), reason), StarterResult::Written);
    QVERIFY(ConfigurationLoad());
    BinkdBoss boss(scene.File("boss"));
    QVERIFY2(boss.Start(), boss.Log().c_str());
    ModalScript script;
    script.Then<QDialog>([](QDialog* dialog) {
        Child<QLineEdit>(dialog, "name")->setText("My Boss");
        dialog->accept();
    });
    QTimer::singleShot(0, [&boss] { EnterBinkpBoss(OpenedNotebook(), boss.Number()); });
    QVERIFY(OpenSettingsNotebook());
    ConfigurationSave();
    QVERIFY(script.Done());
    QCOMPARE(scene.BoxTexts(), QStringList{"Information saved"});

    MessageDraft message;
    message.body = "Hello boss\r";
    std::string netmail = SettingsSnapshot().configuration.dirNetmail;
    WriteWholeFile(netmail + "1.msg", MessageBytes(message));
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.txt", "a file from the boss");
    int status = RunProgram(TW_TWPOLL_PATH, {}, scene.File(""));
    std::string out = ReadWholeFile(scene.File("out.txt"));
    QVERIFY2(status == 0, out.c_str());
    QVERIFY2(out.find("Calling 2:280/1.0 (" + boss.Number() + ")") != std::string::npos,
             out.c_str());
    QVERIFY(out.find("Transfer successfull") != std::string::npos);
    QVERIFY(ReadWholeFile(boss.SecureInbound() + "01180001.pkt").find("Hello boss") !=
            std::string::npos);
    QCOMPARE(ReadWholeFile(SettingsSnapshot().configuration.dirIncoming + "bossfile.txt"),
             "a file from the boss");
}

QTEST_MAIN(SetupPollTest)
#include "setup_poll_test.moc"
