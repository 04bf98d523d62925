#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "core/fixed_text.h"
#include "notebook_scene.h"
#include "ui/kit/settings_page.h"

class NotebookTest : public QObject {
    Q_OBJECT
private slots:
    void tabsReadFromTheTopWithModemFirst();
    void tabGoesThroughThePageBeforeTheButtons();
    void opensCentredThenWhereItWasLeft();
    void closingStoresOnlyThePagesShown();
    void aPageShowsTheSpeedInEffectAndStoresNothingUntouched();
    void aTextThatDoesNotFitKeepsTheNotebookOpen();
    void anUnreadableValueKeepsTheNotebookOpen();
    void anUnreadableAddressKeepsTheBossShown();
    void setupWaitsForTheNotebookAndOpensOnlyOne();
    void optionsAndSoundsStoreTheirChoices();
    void soundFilesAreChosenAndTested();
    void addressesAreShownInFullAndEditsSurviveSwitching();
    void bossesMoveToTheFrontWhenClosing();
    void removingTheOnlyBossLeavesEmptyFields();
    void addAsksForTheNameAndACancelAddsNothing();
    void addWithTenBossesSaysSoAndAsksNothing();
    void cancelAndEscDropEveryEdit();
    void closingTheWindowAsksOnlyWhenSomethingChanged();
    void removeAsksBeforeDeletingABoss();
    // Last: once the program was told to end, no event loop runs again in this process.
    void endingTheProgramWhileOpenStoresNothing();
};

namespace {

BossInfo Boss(const char* name, const char* address, const char* password)
{
    BossInfo boss{};
    SetField(boss.bossName, name);
    SetField(boss.bossAddressString, address);
    (void)ParseNetAddress(address, boss.bossAddress);
    SetField(boss.passwordSession, password);
    return boss;
}

// Settings of every page, with truncation limits that the Options page would correct.
Settings SampleSettings(const std::string& root)
{
    Settings settings{};
    Configuration& c = settings.configuration;
    c.dirNetmail = root + "/netmail/";
    c.dirIncoming = root + "/in/";
    c.dirTemp = root + "/temp/";
    c.dirNodelist = root + "/nodelist/";
    SetField(c.modemDialPrefix, "ATDT");
    SetField(c.modemInitStrings, "ATZ");
    SetField(c.modemBaudrateString, "2400");
    c.modemBaudrate = 2400;
    c.modemComportString = "2";
    SetField(c.modemConnect, "CONNECT");
    SetField(c.modemOk, "OK");
    SetField(c.modemNoCarrier, "NO CARRIER");
    SetField(c.modemNoDialtone, "NO DIAL");
    SetField(c.modemBusy, "BUSY");
    SetField(c.nodeName, "Test Point");
    SetField(c.nodeUser, "Pat Point");
    c.nodePhone = "-Unpublished-";
    SetField(c.nodeLocation, "Somewhere");
    c.miscTossCommand = "/usr/bin/true";
    c.soundAbout = "/sounds/about.wav";
    c.startupAutoPoll = 2;
    c.autotruncateMaxKb = 5;
    c.autotruncateMinKb = 5;
    c.autotruncateMaxDays = 7;
    c.autotruncateMinDays = 7;
    settings.bossTable[1] = Boss("Second", "2:280/1.0", "Secret");
    return settings;
}

// The notebook, opened on settings that are the program's.
struct OpenNotebook {
    explicit OpenNotebook(const Settings& settings)
        : published((ReplaceSettings(settings), true))
    {
        notebook.Open();
    }
    // Clicks OK; true when the notebook closed.
    bool Ok()
    {
        Child<QPushButton>(&notebook, "ok")->click();
        return !notebook.isVisible();
    }
    // Turns to the tab and gives its page.
    SettingsPage* Turn(int tab)
    {
        notebook.Tabs()->setCurrentIndex(tab);
        return notebook.Page(tab);
    }
    bool published; // before the notebook takes its copy
    SettingsNotebook notebook;
};

enum Tab { Modem, Node, Options, Sounds, BossTab };

} // namespace

void NotebookTest::opensCentredThenWhereItWasLeft()
{
    NotebookScene scene;
    QWidget owner;
    owner.setGeometry(50, 40, 700, 500);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QPoint moved;
    {
        OpenNotebook open(Settings{});
        // Within the frame the window system adds once it is shown.
        QVERIFY((open.notebook.frameGeometry().center() - owner.frameGeometry().center())
                    .manhattanLength() <= 4);
        moved = open.notebook.pos() + QPoint(-30, 20);
        open.notebook.move(moved);
        QTRY_COMPARE(open.notebook.pos(), moved);
        QVERIFY(open.Ok());
    }
    QVERIFY(!QSettings(QStringLiteral("tidewell"), QStringLiteral("tidewell"))
                 .value(QStringLiteral("settingsNotebook/geometry"))
                 .isNull());
    OpenNotebook again(Settings{});
    QCOMPARE(again.notebook.pos(), moved);
}

void NotebookTest::tabsReadFromTheTopWithModemFirst()
{
    NotebookScene scene;
    OpenNotebook open(Settings{});
    QTabWidget* tabs = open.notebook.Tabs();
    QCOMPARE(open.notebook.windowTitle(), "Osgrave Tidewell/2 - Settings");
    QCOMPARE(tabs->tabPosition(), QTabWidget::East);
    QStringList texts;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        texts.append(tabs->tabText(tab));
        if (tab > 0)
            QVERIFY(tabs->tabBar()->tabRect(tab).top() > tabs->tabBar()->tabRect(tab - 1).top());
    }
    QCOMPARE(texts, (QStringList{"Modem", "Node", "Options", "Sounds", "Boss"}));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(open.notebook.Page(Modem) != nullptr);
    for (int tab : {Node, Options, Sounds, BossTab})
        QVERIFY(open.notebook.Page(tab) == nullptr);
    QCOMPARE(open.notebook.focusWidget()->objectName(), "commport");

    SettingsPage* boss = open.Turn(BossTab);
    QCOMPARE(open.notebook.focusWidget()->objectName(), "names");
    open.Turn(Modem);
    QCOMPARE(open.Turn(BossTab), boss); // loaded once, focused each time
    QCOMPARE(open.notebook.focusWidget()->objectName(), "names");
    QVERIFY(open.notebook.width() >= boss->width());
    QVERIFY(open.notebook.height() >= boss->height());
}

void NotebookTest::tabGoesThroughThePageBeforeTheButtons()
{
    NotebookScene scene;
    OpenNotebook open(Settings{});
    open.notebook.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&open.notebook));
    QWidget* ok = Child<QPushButton>(&open.notebook, "ok");
    QWidget* cancel = Child<QPushButton>(&open.notebook, "cancel");
    // From the page's first control, Tab stays in the page until OK, then Cancel.
    for (int tab : {Modem, BossTab}) {
        SettingsPage* page = open.Turn(tab);
        QVERIFY(page->isAncestorOf(open.notebook.focusWidget()));
        QStringList outside;
        for (int step = 0; step < 40 && open.notebook.focusWidget() != ok; ++step) {
            QTest::keyClick(open.notebook.focusWidget(), Qt::Key_Tab);
            QWidget* now = open.notebook.focusWidget();
            if (now != ok && !page->isAncestorOf(now))
                outside.append(now->objectName() + QLatin1Char(' ') +
                               QString::fromLatin1(now->metaObject()->className()));
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
        QCOMPARE(open.notebook.focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Tab);
        QCOMPARE(open.notebook.focusWidget(), cancel);
    }
}

void NotebookTest::closingStoresOnlyThePagesShown()
{
    NotebookScene scene;
    Settings before = SampleSettings(scene.File(""));
    ReplaceSettings(before);
    ConfigurationSave();
    {
        OpenNotebook open(before);
        SettingsPage* modem = open.notebook.Page(Modem);
        Type(modem, "ok", "ok");
        Type(modem, "busy", "besetzt");
        Type(modem, "baudrate", "19200 bps");
        Type(modem, "dialPrefix", "atdp");
        Type(modem, "retryMax", "70000"); // a 16-bit setting keeps its low bits
        Type(modem, "commport", "/dev/ttyUSB0");
        Child<QPlainTextEdit>(modem, "initStrings")->setPlainText("atz\nat&c1");
        SettingsPage* node = open.Turn(Node);
        Type(node, "netmail", QString::fromStdString(scene.File("mail")));
        Type(node, "temp", "");
        Type(node, "location", "lower case stays");
        QVERIFY(open.Ok());
    }
    ConfigurationSave();
    ReplaceSettings(Settings{});
    QVERIFY(ConfigurationLoad());

    Settings want = before;
    Configuration& c = want.configuration;
    SetField(c.modemOk, "OK");
    SetField(c.modemBusy, "BESETZT");
    SetField(c.modemBaudrateString, "19200 bps");
    c.modemBaudrate = 19200;
    SetField(c.modemDialPrefix, "ATDP");
    c.modemRetryMax = 4464;
    c.modemComportString = "/dev/ttyUSB0";
    SetField(c.modemInitStrings, "ATZ\r\nAT&C1");
    c.dirNetmail = scene.File("mail/");
    c.dirTemp = "";
    SetField(c.nodeLocation, "lower case stays");
    Settings loaded = SettingsSnapshot();
    c.sysopIndexPath = loaded.configuration.sysopIndexPath;
    c.nodeIndexPath = loaded.configuration.nodeIndexPath;
    c.nodeDataPath = loaded.configuration.nodeDataPath;
    c.nodeFlagsPath = loaded.configuration.nodeFlagsPath;
    QVERIFY(loaded.configuration == want.configuration); // Options were never corrected
    QVERIFY(loaded.bossTable == want.bossTable);         // Boss was never compacted
    QVERIFY(!QByteArray::fromStdString(ReadWholeFile(scene.File("TW.INI"))).contains("Secret"));
}

void NotebookTest::aPageShowsTheSpeedInEffectAndStoresNothingUntouched()
{
    NotebookScene scene;
    Settings before = SampleSettings(scene.File(""));
    Configuration& c = before.configuration;
    c.modemBaudrate = 38400; // the starter profile's speed, with the text's default beside it
    SetField(c.modemOk, "ok");
    SetField(c.modemInitStrings, "atz");
    c.modemRetryDelay = 60;
    {
        OpenNotebook open(before);
        SettingsPage* modem = open.notebook.Page(Modem);
        QCOMPARE(Child<QLineEdit>(modem, "baudrate")->text(), "38400");
        open.Turn(Node);
        open.Turn(Sounds);
        QVERIFY(open.Ok());
    }
    QVERIFY(SettingsSnapshot() == before);
}

void NotebookTest::aTextThatDoesNotFitKeepsTheNotebookOpen()
{
    NotebookScene scene;
    OpenNotebook open(SampleSettings(scene.File("")));
    open.Turn(Node);
    auto* init = Child<QPlainTextEdit>(open.notebook.Page(Modem), "initStrings");
    init->setPlainText(QString(100, 'A'));
    QVERIFY(!open.Ok());
    QCOMPARE(scene.BoxTexts(),
             QStringList{"Initstrings (a line end counts as two) holds 100 characters, but only 99 "
                         "fit. Nothing was stored; please shorten it."});
    QCOMPARE(open.notebook.Tabs()->currentIndex(), 0);
    QCOMPARE(open.notebook.focusWidget(), init);
    QCOMPARE(FieldText(SettingsSnapshot().configuration.modemInitStrings), "ATZ");

    init->setPlainText(QString(99, 'a'));
    QVERIFY(open.Ok());
    QCOMPARE(FieldText(SettingsSnapshot().configuration.modemInitStrings), std::string(99, 'A'));
}

void NotebookTest::anUnreadableValueKeepsTheNotebookOpen()
{
    struct Case {
        int tab;
        const char* field;
        const char* typed;
        const char* box;
    };
    const Case cases[] = {
        {BossTab, "bossAddress", "2:280/l",
         "Boss address: 2:280/l is not an address such as 2:280/1 or 2:280/1.5. Nothing was "
         "stored; please correct it."},
        {BossTab, "pointAddress", "2:280/1.x",
         "Your address: 2:280/1.x is not an address such as 2:280/1 or 2:280/1.5. Nothing was "
         "stored; please correct it."},
        {Modem, "commport", "COM2",
         "Commport: COM2 names neither a device such as /dev/ttyUSB0 nor a port number such as "
         "1. Nothing was stored; please correct it."},
        {Options, "pollTimes", "07:00 25:00",
         "The times to poll at are not times of day such as 07:00 or 19:30"},
    };
    for (const Case& c : cases) {
        NotebookScene scene;
        Settings before = SampleSettings(scene.File(""));
        OpenNotebook open(before);
        SettingsPage* page = open.Turn(c.tab);
        Type(page, c.field, c.typed);
        open.Turn(Node);
        QVERIFY(!open.Ok());
        QCOMPARE(scene.BoxTexts(), QStringList{c.box});
        QCOMPARE(open.notebook.Tabs()->currentIndex(), c.tab);
        QCOMPARE(open.notebook.focusWidget(), Child<QLineEdit>(page, c.field));
        QVERIFY(SettingsSnapshot() == before);
    }
}

void NotebookTest::anUnreadableAddressKeepsTheBossShown()
{
    NotebookScene scene;
    Settings settings{};
    settings.bossTable[0] = Boss("First", "2:280/1.0", "");
    settings.bossTable[1] = Boss("Second", "2:281/3.0", "");
    OpenNotebook open(settings);
    SettingsPage* page = open.Turn(BossTab);
    Type(page, "bossAddress", "2:280/l");
    Child<QComboBox>(page, "names")->setCurrentIndex(1);
    QCOMPARE(Child<QComboBox>(page, "names")->currentIndex(), 0);
    QCOMPARE(Child<QLineEdit>(page, "bossAddress")->text(), "2:280/l");
    QCOMPARE(scene.BoxTexts().size(), 1);
    Type(page, "bossAddress", "2:280/2");
    Child<QComboBox>(page, "names")->setCurrentIndex(1);
    QCOMPARE(Child<QLineEdit>(page, "bossAddress")->text(), "2:281/3.0");
    QVERIFY(open.Ok());
    QCOMPARE(FieldText(SettingsSnapshot().bossTable[0].bossAddressString), "2:280/2.0");
}

void NotebookTest::setupWaitsForTheNotebookAndOpensOnlyOne()
{
    NotebookScene scene;
    ReplaceSettings(SampleSettings(scene.File("")));
    bool second = true;
    QTimer::singleShot(0, [&second] {
        second = OpenSettingsNotebook();
        Type(OpenedNotebook()->Page(Modem), "ok", "fine");
        Child<QPushButton>(OpenedNotebook(), "ok")->click();
    });
    QVERIFY(OpenSettingsNotebook());
    QVERIFY(!second);
    QCOMPARE(FieldText(SettingsSnapshot().configuration.modemOk), "FINE");
}

void NotebookTest::endingTheProgramWhileOpenStoresNothing()
{
    NotebookScene scene;
    ReplaceSettings(SampleSettings(scene.File("")));
    QTimer::singleShot(0, [] {
        Type(OpenedNotebook()->Page(Modem), "ok", "changed");
        QCoreApplication::exit(0);
    });
    QVERIFY(!OpenSettingsNotebook());
    QCOMPARE(FieldText(SettingsSnapshot().configuration.modemOk), "OK");
}

void NotebookTest::optionsAndSoundsStoreTheirChoices()
{
    NotebookScene scene;
    OpenNotebook open(SampleSettings(scene.File("")));
    SettingsPage* options = open.Turn(Options);
    QVERIFY(Child<QRadioButton>(options, "sendAllMail")->isChecked());
    QVERIFY(Child<QRadioButton>(options, "byAge")->isChecked());
    Child<QRadioButton>(options, "doNothing")->click();
    Child<QRadioButton>(options, "bySize")->click();
    QVERIFY(!Child<QRadioButton>(options, "sendAllMail")->isChecked());
    QVERIFY(!Child<QRadioButton>(options, "byAge")->isChecked());
    QVERIFY(Child<QRadioButton>(options, "doNothing")->isChecked()); // two groups, not one
    Child<QCheckBox>(options, "debugEmsi")->setChecked(true);
    auto* callOrder = Child<QComboBox>(options, "callOrder");
    QCOMPARE(callOrder->currentText(), "internet first");
    callOrder->setCurrentIndex(callOrder->findText("modem only"));
    Type(options, "maxKb", "100");
    Type(options, "minKb", "95");
    Type(options, "pollEvery", "45");
    Type(options, "pollTimes", " 19:30  07:00 ");
    SettingsPage* sounds = open.Turn(Sounds);
    Type(sounds, "finished", "/sounds/done.wav");
    Child<QCheckBox>(sounds, "enabled")->setChecked(true);
    QCOMPARE(open.notebook.Page(Options), options);
    QVERIFY(open.Ok());

    const Configuration& c = SettingsSnapshot().configuration;
    QCOMPARE(c.startupAutoPoll, 0);
    QCOMPARE(c.autotruncateSize, 1u);
    QCOMPARE(c.optionDebugEmsi, 1);
    QCOMPARE(static_cast<CallOrder>(c.optionCallOrder), CallOrder::ModemOnly);
    QCOMPARE(c.autotruncateMaxKb, 100);
    QCOMPARE(c.autotruncateMinKb, 89);
    QCOMPARE(c.autotruncateMinDays, 6);
    QCOMPARE(c.soundFinished, "/sounds/done.wav");
    QCOMPARE(c.soundEnabled, 1u);
    QCOMPARE(c.schedulePollEvery, 45);
    QCOMPARE(c.schedulePollTimes, "19:30 07:00");
    QCOMPARE(scene.BoxTexts(), (QStringList{"KbMin is set to be 10 Kb smaller than KbMax",
                                            "DayMin is set to one day less than MaxDays"}));
}

void NotebookTest::soundFilesAreChosenAndTested()
{
    NotebookScene scene;
    WriteWholeFile(scene.File("ring.wav"), "RIFF");
    OpenNotebook open(SampleSettings(scene.File(""))); // sounds are off
    SettingsPage* sounds = open.Turn(Sounds);
    ModalScript script;
    script.Then<QFileDialog>([&scene](QFileDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), "Choose audiofile");
        dialog->selectFile(QString::fromStdString(scene.File("ring.wav")));
        static_cast<QDialog*>(dialog)->accept(); // takes the selection, as OK does
    });
    Child<QPushButton>(sounds, "abortedFile")->click();
    QVERIFY(script.Done());
    QCOMPARE(Child<QLineEdit>(sounds, "aborted")->text(),
             QString::fromStdString(scene.File("ring.wav")));
    Child<QPushButton>(sounds, "abortedTest")->click();
    QCOMPARE(scene.port.LogLines().back(), "SOUND: Now playing >" + scene.File("ring.wav") + "<");
}

void NotebookTest::addressesAreShownInFullAndEditsSurviveSwitching()
{
    NotebookScene scene;
    Settings settings{};
    settings.bossTable[0] = Boss("First", "2:280/1.0", "");
    settings.bossTable[1] = Boss("Second", "2:281/3.0", "");
    OpenNotebook open(settings);
    SettingsPage* page = open.Turn(BossTab);
    auto* names = Child<QComboBox>(page, "names");
    QCOMPARE(names->count(), 2);
    QCOMPARE(Child<QLineEdit>(page, "bossAddress")->text(), "2:280/1.0");
    Type(page, "bossAddress", "2:280/1234");
    Type(page, "pointAddress", "2:280/1234.7");
    Type(page, "phone", "+31-20-555 1234");
    Type(page, "passwordSession", "lowerCase");
    QCOMPARE(Child<QLineEdit>(page, "passwordSession")->echoMode(), QLineEdit::Password);
    Type(page, "certificatePin", "ab:cd");
    auto* authentication = Child<QComboBox>(page, "authentication");
    QCOMPARE(authentication->currentText(), "CRAM-MD5 if offered");
    authentication->setCurrentIndex(authentication->findText("CRAM-MD5 required"));
    names->setCurrentIndex(1);
    QCOMPARE(authentication->currentText(), "CRAM-MD5 if offered");
    QCOMPARE(Child<QLineEdit>(page, "certificatePin")->text(), "");
    authentication->setCurrentIndex(authentication->findText("Plain password only"));
    QCOMPARE(Child<QLineEdit>(page, "bossAddress")->text(), "2:281/3.0");
    QCOMPARE(Child<QLineEdit>(page, "phone")->text(), "");
    Type(page, "routeTo", "2:281/*");
    names->setCurrentIndex(0);
    QCOMPARE(Child<QLineEdit>(page, "bossAddress")->text(), "2:280/1234.0");
    QCOMPARE(Child<QLineEdit>(page, "pointAddress")->text(), "2:280/1234.7");
    QCOMPARE(Child<QLineEdit>(page, "phone")->text(), "+31-20-555 1234");
    QVERIFY(open.Ok());

    BossTable table = SettingsSnapshot().bossTable;
    QCOMPARE(table[0].bossAddress, (NetAddress{2, 280, 1234, 0}));
    QCOMPARE(table[0].pointAddress, (NetAddress{2, 280, 1234, 7}));
    // Stored in full, as the profile loader and the queues write them.
    QCOMPARE(FieldText(table[0].bossAddressString), "2:280/1234.0");
    QCOMPARE(FieldText(table[0].pointAddressString), "2:280/1234.7");
    QCOMPARE(FieldText(table[0].passwordSession), "lowerCase"); // kept as typed
    QCOMPARE(FieldText(table[1].routeTo), "2:281/*");
    QCOMPARE(FieldText(table[0].certificatePin), "ab:cd");
    QCOMPARE(table[0].authentication, BossAuthentication::CramRequired);
    QCOMPARE(table[1].authentication, BossAuthentication::PlainOnly);
}

void NotebookTest::bossesMoveToTheFrontWhenClosing()
{
    NotebookScene scene;
    Settings settings{};
    settings.bossTable[0] = Boss("One", "2:280/1.0", "");
    settings.bossTable[2] = Boss("Three", "2:280/3.0", "");
    settings.bossTable[4] = Boss("Five", "2:280/5.0", "");
    OpenNotebook open(settings);
    open.Turn(BossTab);
    QVERIFY(open.Ok());
    BossTable table = SettingsSnapshot().bossTable;
    QCOMPARE(FieldText(table[0].bossName), "One");
    QCOMPARE(FieldText(table[1].bossName), "Three");
    QCOMPARE(FieldText(table[2].bossName), "Five");
    QCOMPARE(table[2].bossAddress, (NetAddress{2, 280, 5, 0}));
    for (std::size_t slot = 3; slot < table.size(); ++slot)
        QVERIFY(table[slot] == BossInfo{});
}

void NotebookTest::removingTheOnlyBossLeavesEmptyFields()
{
    NotebookScene scene;
    Settings settings{};
    settings.bossTable[3] = Boss("Only", "2:280/1.0", "Secret");
    settings.bossTable[3].bossPhone = "555-0001";
    OpenNotebook open(settings);
    SettingsPage* page = open.Turn(BossTab);
    Child<QPushButton>(page, "remove")->click();
    QCOMPARE(Child<QComboBox>(page, "names")->count(), 0);
    for (const char* field : {"phone", "passwordSession", "bossAddress", "pointAddress"}) {
        QCOMPARE(Child<QLineEdit>(page, field)->text(), "");
        QVERIFY(!Child<QLineEdit>(page, field)->isEnabled());
    }
    QVERIFY(open.Ok());
    for (const BossInfo& boss : SettingsSnapshot().bossTable)
        QVERIFY(boss == BossInfo{});
}

void NotebookTest::addAsksForTheNameAndACancelAddsNothing()
{
    NotebookScene scene;
    Settings settings{};
    settings.bossTable[0] = Boss("First", "2:280/1.0", "");
    OpenNotebook open(settings);
    SettingsPage* page = open.Turn(BossTab);
    auto* names = Child<QComboBox>(page, "names");
    ModalScript script;
    script
        .Then<QDialog>([](QDialog* dialog) {
            QCOMPARE(dialog->findChild<QLabel*>()->text(), "Name of the boss:");
            Child<QPushButton>(dialog, "cancel")->click();
        })
        .Then<QDialog>([](QDialog* dialog) {
            Child<QLineEdit>(dialog, "name")->setText("New Boss");
            dialog->accept();
        })
        .Then<QDialog>([](QDialog* dialog) {
            Child<QLineEdit>(dialog, "name")->setText("Renamed");
            dialog->accept();
        })
        .Then<QDialog>([](QDialog* dialog) { dialog->reject(); });
    Type(page, "phone", "555-0001");
    Child<QPushButton>(page, "add")->click(); // cancelled
    QCOMPARE(names->count(), 1);
    QCOMPARE(Child<QLineEdit>(page, "phone")->text(), "555-0001");
    Child<QPushButton>(page, "add")->click();
    QCOMPARE(names->count(), 2);
    QCOMPARE(names->currentText(), "New Boss");
    QCOMPARE(Child<QLineEdit>(page, "phone")->text(), "");
    QVERIFY(Child<QLineEdit>(page, "phone")->isEnabled());
    Type(page, "bossAddress", "2:280/9");
    Child<QPushButton>(page, "changeName")->click();
    QCOMPARE(names->currentText(), "Renamed");
    Child<QPushButton>(page, "changeName")->click(); // cancelled
    QVERIFY(script.Done());
    QCOMPARE(names->currentText(), "Renamed");
    QVERIFY(open.Ok());

    BossTable table = SettingsSnapshot().bossTable;
    QCOMPARE(FieldText(table[0].bossName), "First");
    QCOMPARE(table[0].bossPhone, "555-0001");
    QCOMPARE(FieldText(table[1].bossName), "Renamed");
    QCOMPARE(table[1].bossAddress, (NetAddress{2, 280, 9, 0}));
}

void NotebookTest::addWithTenBossesSaysSoAndAsksNothing()
{
    NotebookScene scene;
    Settings settings{};
    for (BossInfo& boss : settings.bossTable)
        boss = Boss("Busy Boss", "2:280/1.0", "");
    OpenNotebook open(settings);
    SettingsPage* page = open.Turn(BossTab);
    bool asked = false;
    ModalScript script;
    script.Then<QDialog>([&asked](QDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    Child<QPushButton>(page, "add")->click();
    QVERIFY(!asked);
    QCOMPARE(scene.BoxTexts(),
             QStringList{"All ten bosses are in use. Remove one before adding another."});
    QCOMPARE(Child<QComboBox>(page, "names")->count(), 10);
}

void NotebookTest::cancelAndEscDropEveryEdit()
{
    for (bool escape : {false, true}) {
        NotebookScene scene;
        Settings before = SampleSettings(scene.File(""));
        OpenNotebook open(before);
        Type(open.notebook.Page(Modem), "ok", "changed");
        Child<QPushButton>(open.Turn(BossTab), "remove")->click();
        QSignalSpy closed(&open.notebook, &SettingsNotebook::Closed);
        if (escape)
            QTest::keyClick(Child<QLineEdit>(open.notebook.Page(BossTab), "phone"), Qt::Key_Escape);
        else
            Child<QPushButton>(&open.notebook, "cancel")->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!open.notebook.isVisible());
        QVERIFY(!open.notebook.Stored());
        QVERIFY(SettingsSnapshot() == before);
        QCOMPARE(scene.Questions().size(), 1); // only Remove asked
    }
}

void NotebookTest::closingTheWindowAsksOnlyWhenSomethingChanged()
{
    struct Case {
        bool change;
        bool answer;
        bool stored;
    };
    for (Case c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        NotebookScene scene;
        Settings before = SampleSettings(scene.File(""));
        OpenNotebook open(before);
        open.Turn(Node);
        if (c.change)
            Type(open.notebook.Page(Modem), "ok", "changed");
        scene.port.ScriptAnswers({c.answer});
        QVERIFY(open.notebook.close());
        QCOMPARE(scene.Questions(),
                 c.change ? QStringList{"Store the changed settings?"} : QStringList{});
        QCOMPARE(open.notebook.Stored(), c.stored);
        QCOMPARE(FieldText(SettingsSnapshot().configuration.modemOk), c.stored ? "CHANGED" : "OK");
    }
}

void NotebookTest::removeAsksBeforeDeletingABoss()
{
    NotebookScene scene;
    OpenNotebook open(SampleSettings(scene.File("")));
    SettingsPage* page = open.Turn(BossTab);
    scene.port.ScriptAnswers({false});
    Child<QPushButton>(page, "remove")->click();
    QCOMPARE(Child<QComboBox>(page, "names")->count(), 1);
    QCOMPARE(scene.Questions(), QStringList{"Remove the boss Second with its passwords?"});
}

QTEST_MAIN(NotebookTest)
#include "notebook_test.moc"
