#include "ui/settings/first_run_wizard.h"

#include <filesystem>
#include <initializer_list>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWizardPage>

#include "core/log.h"
#include "settings/settings_values.h"
#include "ui/kit/page_fields.h"
#include "ui/settings/address_fields.h"

namespace {

// One entry of a page: its label, object name, placeholder, length and where it is kept.
struct Field {
    const char* label;
    const char* objectName;
    const char* placeholder;
    int maxLength;
    QLineEdit** entry;
};

QWizardPage* MakePage(const char* title, const char* text, std::initializer_list<Field> fields)
{
    auto* page = new QWizardPage;
    page->setTitle(QString::fromLatin1(title));
    page->setSubTitle(QString::fromLatin1(text));
    auto* form = new QFormLayout(page);
    for (const Field& field : fields) {
        *field.entry = MakeEntry(field.objectName, field.maxLength, page);
        (*field.entry)->setPlaceholderText(QString::fromLatin1(field.placeholder));
        form->addRow(QString::fromLatin1(field.label), *field.entry);
    }
    return page;
}

constexpr int kFixedText = 32; // the width of the name, address and password fields

} // namespace

FirstRunWizard::FirstRunWizard(QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("firstRunWizard"));
    setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - First start"));
    setWizardStyle(QWizard::ClassicStyle);
    addPage(MakePage("You and your point",
                     "Your name and the point address your boss gave you. Cancel skips this; "
                     "Global, Setup has every setting.",
                     {{"Your &name", "user", "Your name", kFixedText, &user_},
                      {"Your &address", "pointAddress", "2:280/1.5", kFixedText, &pointAddress_}}));
    addPage(MakePage(
        "Your boss",
        "The node that carries your mail: its name and address, its host "
        "(binkp:boss.example.org) or phone number, and the session password.",
        {{"Boss &name", "bossName", "The boss's system", kFixedText, &bossName_},
         {"Boss &address", "bossAddress", "2:280/1", kFixedText, &bossAddress_},
         {"&Phone or host", "bossPhone", "binkp:boss.example.org",
          static_cast<int>(kMaxSettingText), &bossPhone_},
         {"&Session password", "password", "As the boss gave it", kFixedText, &password_}}));
    password_->setEchoMode(QLineEdit::Password);
}

bool FirstRunWizard::validateCurrentPage()
{
    const std::pair<QLineEdit*, const char*> addresses[] = {{pointAddress_, "Your address"},
                                                            {bossAddress_, "Boss address"}};
    for (auto [entry, label] : addresses) {
        if (entry->isVisible() && !AddressReads(entry, label)) {
            entry->setFocus();
            return false;
        }
    }
    if (bossName_->isVisible() && bossName_->text().trimmed().isEmpty()) {
        ShowWarning("Boss name: please give the boss a name.");
        bossName_->setFocus();
        return false;
    }
    return bossPhone_->isVisible() ? PathFits(bossPhone_, "Phone or host") : true;
}

Settings FirstRunWizard::Entered(const Settings& settings) const
{
    Settings entered = settings;
    StoreField(user_, entered.configuration.nodeUser);
    BossInfo& boss = entered.bossTable[0];
    boss = BossInfo{};
    SetField(boss.bossName, ToLatin1(bossName_->text().trimmed()));
    boss.bossPhone = PathText(bossPhone_);
    StoreField(password_, boss.passwordSession);
    StoreAddress(bossAddress_, boss.bossAddressString, boss.bossAddress);
    StoreAddress(pointAddress_, boss.pointAddressString, boss.pointAddress);
    CompactBossTable(entered.bossTable);
    return entered;
}

bool NeedsFirstRun(const Settings& settings)
{
    for (const BossInfo& boss : settings.bossTable) {
        if (boss.InUse())
            return false;
    }
    return true;
}

bool RunFirstRunWizard(QWidget* parent)
{
    FirstRunWizard wizard(parent);
    if (wizard.exec() != QDialog::Accepted)
        return false;
    Settings settings = wizard.Entered(SettingsSnapshot());
    const Configuration& c = settings.configuration;
    for (const std::string* directory :
         {&c.dirNetmail, &c.dirNodelist, &c.dirIncoming, &c.dirTemp}) {
        std::error_code error;
        if (!directory->empty())
            std::filesystem::create_directories(*directory, error);
    }
    ReplaceSettings(settings);
    ConfigurationSave();
    return true;
}
