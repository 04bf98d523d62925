#include "ui/settings/boss_page.h"

#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/format_text.h"
#include "core/log.h"
#include "platform/window_port.h"
#include "settings/settings_values.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/new_name_dialog.h"
#include "ui/kit/page_fields.h"
#include "ui/settings/address_fields.h"

static constexpr int kFieldLength = 32;

// Passwords are shown masked and kept as typed: a boss may check them case-sensitively.
static QLineEdit* MakePasswordEntry(const char* objectName, QWidget* parent)
{
    QLineEdit* entry = MakeEntry(objectName, kFieldLength, parent);
    entry->setEchoMode(QLineEdit::Password);
    return entry;
}

static std::optional<std::size_t> FirstFreeSlot(const BossTable& table)
{
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
        if (!table[slot].InUse())
            return slot;
    }
    return std::nullopt;
}

// A name for a boss; none when the dialog was closed without OK or the name is empty, which
// would mark the slot free.
static std::optional<std::string> AskBossName(QWidget* owner)
{
    std::string name;
    if (!AskNewName(owner, name) || name.empty())
        return std::nullopt;
    return name;
}

BossPage::BossPage(const Settings& settings, QWidget* parent)
    : SettingsPage(parent)
    , table_(settings.bossTable)
{
    names_ = new QComboBox(this);
    names_->setObjectName(QStringLiteral("names"));
    phone_ = MakeEntry("phone", static_cast<int>(kMaxSettingText), this);
    passwordSession_ = MakePasswordEntry("passwordSession", this);
    passwordPacket_ = MakePasswordEntry("passwordPacket", this);
    passwordAreamgr_ = MakePasswordEntry("passwordAreamgr", this);
    passwordFilemgr_ = MakePasswordEntry("passwordFilemgr", this);
    routeTo_ = MakeEntry("routeTo", static_cast<int>(sizeof table_[0].routeTo - 1), this);
    bossAddress_ = MakeEntry("bossAddress", kFieldLength, this);
    pointAddress_ = MakeEntry("pointAddress", kFieldLength, this);
    authentication_ = new QComboBox(this);
    authentication_->setObjectName(QStringLiteral("authentication"));
    const std::pair<const char*, BossAuthentication> ways[] = {
        {"CRAM-MD5 if offered", BossAuthentication::CramWhenOffered},
        {"Plain password only", BossAuthentication::PlainOnly},
        {"CRAM-MD5 required", BossAuthentication::CramRequired}};
    for (auto [text, way] : ways)
        authentication_->addItem(QString::fromLatin1(text), static_cast<int>(way));
    certificatePin_ =
        MakeEntry("certificatePin", static_cast<int>(sizeof table_[0].certificatePin - 1), this);
    certificatePin_->setPlaceholderText(QStringLiteral("SHA-256 fingerprint"));
    // Polling a boss automatically is not offered; the box only keeps the page's look.
    QCheckBox* autopoll = MakeCheckBox("", "autopoll", false, this);
    autopoll->setEnabled(false);
    phone_->setPlaceholderText(QStringLiteral("555-0100 or binkp:HOST[:PORT]"));
    QLabel* phoneHint =
        MakeLabel("binkp:HOST[:PORT] calls over the internet, binkps:HOST[:PORT] over TLS.", this);
    phone_->setToolTip(QStringLiteral("binkp:HOST[:PORT] calls over the internet (port 24554 "
                                      "when left out), binkps:HOST[:PORT] speaks binkp inside "
                                      "TLS (port 24553); numbers separated by | are tried in "
                                      "turn."));
    certificatePin_->setToolTip(QStringLiteral(
        "For binkps: the SHA-256 fingerprint the log shows, to accept a certificate no "
        "authority vouches for. Empty: the certificate must be trusted and name the host."));
    phoneHint->setObjectName(QStringLiteral("phoneHint"));
    phoneHint->setWordWrap(true);
    QPushButton* add = MakeButton("Add", "add", this);
    changeName_ = MakeButton("Change name", "changeName", this);
    remove_ = MakeButton("Remove", "remove", this);
    LayOutDialog(this, {197, 187},
                 {{MakeLabel("Boss name", this), 8, 176, 74, 8},
                  {names_, 83, 175, 107, 11},
                  {MakeLabel("Phone or host", this), 8, 165, 74, 8},
                  {phone_, 85, 165, 103, 8},
                  {MakeLabel("Session password", this), 8, 155, 74, 8},
                  {passwordSession_, 85, 155, 103, 8},
                  {MakeLabel("Packet password", this), 8, 145, 74, 8},
                  {passwordPacket_, 85, 145, 103, 8},
                  {MakeLabel("AreaMgr password", this), 8, 135, 74, 8},
                  {passwordAreamgr_, 85, 135, 103, 8},
                  {MakeLabel("FileMgr password", this), 8, 125, 74, 8},
                  {passwordFilemgr_, 85, 125, 103, 8},
                  {MakeLabel("Route-to", this), 8, 115, 74, 8},
                  {routeTo_, 85, 115, 103, 8},
                  {MakeLabel("Boss address", this), 8, 105, 74, 8},
                  {bossAddress_, 85, 105, 103, 8},
                  {MakeLabel("Your address", this), 8, 95, 74, 8},
                  {pointAddress_, 85, 95, 103, 8},
                  {MakeLabel("Autopoll", this), 8, 84, 74, 8},
                  {autopoll, 84, 83, 7, 10},
                  {MakeLabel("Login", this), 8, 73, 74, 8},
                  {authentication_, 83, 72, 107, 11},
                  {MakeLabel("Certificate pin", this), 8, 62, 74, 8},
                  {certificatePin_, 85, 62, 103, 8},
                  {phoneHint, 8, 42, 181, 16},
                  {add, 18, 22, 40, 14},
                  {changeName_, 68, 22, 64, 14},
                  {remove_, 142, 22, 40, 14}});

    for (std::size_t slot = 0; slot < table_.size(); ++slot) {
        if (table_[slot].InUse())
            names_->addItem(FromLatin1(FieldText(table_[slot].bossName)),
                            QVariant::fromValue(slot));
    }
    names_->setCurrentIndex(names_->count() > 0 ? 0 : -1);
    ShowSlot(names_->count() > 0 ? names_->itemData(0).value<std::size_t>() : 0);
    connect(names_, &QComboBox::currentIndexChanged, this, &BossPage::ChooseEntry);
    connect(add, &QPushButton::clicked, this, &BossPage::Add);
    connect(changeName_, &QPushButton::clicked, this, &BossPage::ChangeName);
    connect(remove_, &QPushButton::clicked, this, &BossPage::Remove);
}

QWidget* BossPage::FocusControl() const { return names_; }

QWidget* BossPage::UnfitField() const
{
    if (!PathFits(phone_, "Phone or host"))
        return phone_;
    return UnreadableAddress();
}

QLineEdit* BossPage::UnreadableAddress() const
{
    const std::pair<QLineEdit*, const char*> fields[] = {{bossAddress_, "Boss address"},
                                                         {pointAddress_, "Your address"}};
    for (auto [entry, label] : fields) {
        if (entry->isEnabled() && !AddressReads(entry, label))
            return entry;
    }
    return nullptr;
}

void BossPage::Store(Settings& settings) const
{
    BossTable table = table_;
    if (table[current_].InUse())
        ReadFields(table[current_]);
    CompactBossTable(table);
    settings.bossTable = table;
}

void BossPage::ReadFields(BossInfo& boss) const
{
    boss.bossPhone = PathText(phone_);
    StoreAddress(bossAddress_, boss.bossAddressString, boss.bossAddress);
    StoreAddress(pointAddress_, boss.pointAddressString, boss.pointAddress);
    StoreField(routeTo_, boss.routeTo);
    StoreField(passwordSession_, boss.passwordSession);
    StoreField(passwordPacket_, boss.passwordPacket);
    StoreField(passwordAreamgr_, boss.passwordAreamgr);
    StoreField(passwordFilemgr_, boss.passwordFilemgr);
    StoreField(certificatePin_, boss.certificatePin);
    boss.authentication = static_cast<BossAuthentication>(authentication_->currentData().toInt());
}

bool BossPage::KeepsUnreadableAddress() const
{
    QLineEdit* field = UnreadableAddress();
    if (field != nullptr)
        field->setFocus();
    return field != nullptr;
}

void BossPage::StoreShown()
{
    if (table_[current_].InUse())
        ReadFields(table_[current_]);
}

void BossPage::ShowSlot(std::size_t slot)
{
    current_ = slot;
    BossInfo& boss = table_[slot];
    // Addresses are shown as stored: in full, or as typed when they could not be read.
    phone_->setText(QString::fromLocal8Bit(boss.bossPhone.data(),
                                           static_cast<qsizetype>(boss.bossPhone.size())));
    passwordSession_->setText(FromLatin1(FieldText(boss.passwordSession)));
    passwordPacket_->setText(FromLatin1(FieldText(boss.passwordPacket)));
    passwordAreamgr_->setText(FromLatin1(FieldText(boss.passwordAreamgr)));
    passwordFilemgr_->setText(FromLatin1(FieldText(boss.passwordFilemgr)));
    routeTo_->setText(FromLatin1(FieldText(boss.routeTo)));
    bossAddress_->setText(FromLatin1(FieldText(boss.bossAddressString)));
    pointAddress_->setText(FromLatin1(FieldText(boss.pointAddressString)));
    certificatePin_->setText(FromLatin1(FieldText(boss.certificatePin)));
    authentication_->setCurrentIndex(
        authentication_->findData(static_cast<int>(boss.authentication)));
    for (QWidget* field : std::initializer_list<QWidget*>{
             phone_, passwordSession_, passwordPacket_, passwordAreamgr_, passwordFilemgr_,
             routeTo_, bossAddress_, pointAddress_, authentication_, certificatePin_})
        field->setEnabled(boss.InUse());
    changeName_->setEnabled(boss.InUse());
    remove_->setEnabled(boss.InUse());
}

void BossPage::ChooseEntry(int index)
{
    if (KeepsUnreadableAddress()) {
        QSignalBlocker quiet(names_);
        names_->setCurrentIndex(names_->findData(QVariant::fromValue(current_)));
        return;
    }
    StoreShown();
    if (index >= 0)
        ShowSlot(names_->itemData(index).value<std::size_t>());
}

void BossPage::Add()
{
    if (KeepsUnreadableAddress())
        return;
    StoreShown();
    std::optional<std::size_t> slot = FirstFreeSlot(table_);
    if (!slot) {
        ShowWarning("All ten bosses are in use. Remove one before adding another.");
        return;
    }
    std::optional<std::string> name = AskBossName(this);
    if (!name)
        return;
    table_[*slot] = BossInfo{};
    SetField(table_[*slot].bossName, *name);
    QSignalBlocker quiet(names_);
    names_->addItem(FromLatin1(FieldText(table_[*slot].bossName)), QVariant::fromValue(*slot));
    names_->setCurrentIndex(names_->count() - 1);
    ShowSlot(*slot);
}

void BossPage::ChangeName()
{
    if (!table_[current_].InUse() || KeepsUnreadableAddress())
        return;
    StoreShown();
    std::optional<std::string> name = AskBossName(this);
    if (!name)
        return;
    SetField(table_[current_].bossName, *name);
    names_->setItemText(names_->currentIndex(), FromLatin1(FieldText(table_[current_].bossName)));
    ShowSlot(current_);
}

void BossPage::Remove()
{
    if (!table_[current_].InUse())
        return;
    if (!Windows().AskYesNo("Query", FormatText("Remove the boss %s with its passwords?",
                                                table_[current_].bossName)))
        return;
    table_[current_] = BossInfo{};
    QSignalBlocker quiet(names_);
    names_->removeItem(names_->currentIndex());
    names_->setCurrentIndex(names_->count() > 0 ? 0 : -1);
    ShowSlot(names_->count() > 0 ? names_->itemData(0).value<std::size_t>() : current_);
}
