#include <filesystem>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "core/fixed_text.h"
#include "notebook_scene.h"
#include "ui/settings/first_run_wizard.h"

// The first-run assistant on a working directory with settings but no boss yet.
class FirstRunTest : public QObject {
    Q_OBJECT
private slots:
    void finishingStoresTheBossAndMakesTheDirectories();
    void anUnreadableAddressKeepsThePage();
    void skippingChangesNothing();
};

namespace {

Settings UnsetUp(const NotebookScene& scene)
{
    Settings settings{};
    settings.configuration.dirNetmail = scene.File("netmail/");
    settings.configuration.dirNodelist = scene.File("nodelist/");
    settings.configuration.dirIncoming = scene.File("inbound/");
    settings.configuration.dirTemp = scene.File("temp/");
    return settings;
}

void Type(QWizard& wizard, const char* field, const char* text)
{
    auto* entry = wizard.findChild<QLineEdit*>(QString::fromLatin1(field));
    QVERIFY2(entry != nullptr, field);
    entry->setText(QString::fromLatin1(text));
}

// Runs the assistant, doing steps on it once it shows; gives whether it stored.
bool RunWith(const std::function<void(QWizard&)>& steps)
{
    QTimer::singleShot(0, [steps] {
        auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget());
        if (wizard == nullptr)
            return;
        steps(*wizard);
        if (wizard->isVisible())
            wizard->reject();
    });
    return RunFirstRunWizard(nullptr);
}

void FillYou(QWizard& wizard)
{
    Type(wizard, "user", "Pat Point");
    Type(wizard, "pointAddress", "2:280/1.5");
    wizard.next();
}

void FillBoss(QWizard& wizard, const char* bossAddress)
{
    Type(wizard, "bossName", "My Boss");
    Type(wizard, "bossAddress", bossAddress);
    Type(wizard, "bossPhone", "binkp:boss.example.org");
    Type(wizard, "password", "SECRET");
    wizard.button(QWizard::FinishButton)->click();
}

} // namespace

void FirstRunTest::finishingStoresTheBossAndMakesTheDirectories()
{
    NotebookScene scene;
    ReplaceSettings(UnsetUp(scene));
    QVERIFY(NeedsFirstRun(SettingsSnapshot()));
    QVERIFY(RunWith([](QWizard& wizard) {
        QCOMPARE(wizard.findChild<QLineEdit*>("user")->placeholderText(), "Your name");
        FillYou(wizard);
        FillBoss(wizard, "2:280/1");
    }));
    const Settings stored = SettingsSnapshot();
    QVERIFY(!NeedsFirstRun(stored));
    const BossInfo& boss = stored.bossTable[0];
    QCOMPARE(FieldText(stored.configuration.nodeUser), "Pat Point");
    QCOMPARE(FieldText(boss.bossName), "My Boss");
    QCOMPARE(FieldText(boss.bossAddressString), "2:280/1.0");
    QCOMPARE(boss.bossAddress, (NetAddress{2, 280, 1, 0}));
    QCOMPARE(FieldText(boss.pointAddressString), "2:280/1.5");
    QCOMPARE(boss.bossPhone, "binkp:boss.example.org");
    QCOMPARE(FieldText(boss.passwordSession), "SECRET");
    for (const char* directory : {"netmail", "nodelist", "inbound", "temp"})
        QVERIFY2(std::filesystem::is_directory(scene.File(directory)), directory);
    QVERIFY(std::filesystem::exists(scene.File("TW.INI")));
    QCOMPARE(scene.BoxTexts(), QStringList{"Information saved"});
}

void FirstRunTest::anUnreadableAddressKeepsThePage()
{
    NotebookScene scene;
    ReplaceSettings(UnsetUp(scene));
    int pageAfter = -1;
    QVERIFY(!RunWith([&pageAfter](QWizard& wizard) {
        FillYou(wizard);
        FillBoss(wizard, "2:280/l");
        pageAfter = wizard.currentId();
    }));
    QCOMPARE(pageAfter, 1);
    QCOMPARE(scene.BoxTexts(),
             QStringList{"Boss address: 2:280/l is not an address such as 2:280/1 or 2:280/1.5. "
                         "Nothing was stored; please correct it."});
    QVERIFY(NeedsFirstRun(SettingsSnapshot()));
}

void FirstRunTest::skippingChangesNothing()
{
    NotebookScene scene;
    const Settings before = UnsetUp(scene);
    ReplaceSettings(before);
    QVERIFY(!RunWith([](QWizard& wizard) { FillYou(wizard); }));
    QVERIFY(SettingsSnapshot() == before);
    QVERIFY(!std::filesystem::exists(scene.File("netmail")));
    QVERIFY(!std::filesystem::exists(scene.File("TW.INI")));
}

QTEST_MAIN(FirstRunTest)
#include "first_run_test.moc"
