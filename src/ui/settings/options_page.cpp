#include "ui/settings/options_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>

#include "core/poll_schedule.h"
#include "settings/settings_values.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/page_fields.h"

// The number fields take nine characters.
static constexpr int kNumberLength = 9;
// Enough for a time every hour.
static constexpr int kMaxPollTimesLength = 150;

static QRadioButton* MakeChoice(const char* text, const char* objectName, QButtonGroup* group,
                                int id, QWidget* parent)
{
    auto* button = new QRadioButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    group->addButton(button, id);
    return button;
}

static QGroupBox* MakeFrame(const char* title, QWidget* parent)
{
    return new QGroupBox(QString::fromLatin1(title), parent);
}

static std::uint16_t NumberOf(const QLineEdit* entry)
{
    return static_cast<std::uint16_t>(ParseSettingNumber(ToLatin1(entry->text())));
}

OptionsPage::OptionsPage(const Settings& settings, QWidget* parent)
    : SettingsPage(parent)
{
    const Configuration& c = settings.configuration;
    // Frames first, so the controls lie on top of them.
    QGroupBox* callsFrame = MakeFrame("Calls to systems that are no boss", this);
    QGroupBox* startupFrame = MakeFrame("Poll queue at start-up", this);
    QGroupBox* debugFrame = MakeFrame("Debug", this);
    QGroupBox* truncateFrame = MakeFrame("Auto truncate of logfile", this);
    // Items in CallOrder order, so an item's index is the value optionCallOrder stores.
    callOrder_ = new QComboBox(this);
    callOrder_->setObjectName(QStringLiteral("callOrder"));
    for (const char* text : {"internet first", "modem first", "internet only", "modem only"})
        callOrder_->addItem(QString::fromLatin1(text));
    callOrder_->setCurrentIndex(c.optionCallOrder < callOrder_->count() ? c.optionCallOrder : 0);
    startup_ = new QButtonGroup(this);
    auto id = [](AutoPoll choice) { return static_cast<int>(choice); };
    QRadioButton* pollBosses =
        MakeChoice("Automatic poll bosses", "pollBosses", startup_, id(AutoPoll::AllBosses), this);
    QRadioButton* sendAll =
        MakeChoice("Automatic send all mail", "sendAllMail", startup_, id(AutoPoll::AllMail), this);
    QRadioButton* sendToBosses =
        MakeChoice("Automatic send all mail to bosses", "sendAllMailToBosses", startup_,
                   id(AutoPoll::BossesWithMail), this);
    QRadioButton* nothing =
        MakeChoice("Do nothing", "doNothing", startup_, id(AutoPoll::Nothing), this);
    if (QAbstractButton* chosen = startup_->button(c.startupAutoPoll))
        chosen->setChecked(true);
    pollBosses_ = pollBosses;
    pollDelay_ = MakeNumberEntry("pollDelay", c.startupPollDelay, kNumberLength, this);
    pollEvery_ = MakeNumberEntry("pollEvery", c.schedulePollEvery, kNumberLength, this);
    pollTimes_ = MakeEntry("pollTimes", kMaxPollTimesLength, this);
    pollTimes_->setText(QString::fromStdString(c.schedulePollTimes));
    pollTimes_->setPlaceholderText(QStringLiteral("07:00 19:30"));
    debugEmsi_ =
        MakeCheckBox("Debug EMSI handshake session", "debugEmsi", c.optionDebugEmsi != 0, this);
    debugZModem_ =
        MakeCheckBox("Display ZModem options", "debugZModem", c.optionDebugZModem != 0, this);
    autotruncate_ =
        MakeCheckBox("Enable autotruncating", "autotruncate", c.autotruncateEnabled != 0, this);
    truncateBy_ = new QButtonGroup(this);
    QRadioButton* bySize = MakeChoice("by size", "bySize", truncateBy_, 1, this);
    QRadioButton* byAge = MakeChoice("by age", "byAge", truncateBy_, 0, this);
    (c.autotruncateSize != 0 ? bySize : byAge)->setChecked(true);
    maxKb_ = MakeNumberEntry("maxKb", c.autotruncateMaxKb, kNumberLength, this);
    minKb_ = MakeNumberEntry("minKb", c.autotruncateMinKb, kNumberLength, this);
    maxDays_ = MakeNumberEntry("maxDays", c.autotruncateMaxDays, kNumberLength, this);
    minDays_ = MakeNumberEntry("minDays", c.autotruncateMinDays, kNumberLength, this);
    LayOutDialog(this, {197, 187},
                 {{callsFrame, 8, 163, 184, 22},
                  {MakeLabel("Call order:", this), 18, 168, 60, 8},
                  {callOrder_, 80, 166, 100, 11},
                  {MakeLabel("Poll every", this), 8, 153, 42, 8},
                  {pollEvery_, 52, 153, 15, 8},
                  {MakeLabel("minutes, and at", this), 70, 153, 62, 8},
                  {pollTimes_, 134, 153, 58, 8},
                  {startupFrame, 8, 89, 184, 62},
                  {pollBosses, 18, 133, 172, 10},
                  {sendAll, 18, 123, 172, 10},
                  {sendToBosses, 18, 113, 172, 10},
                  {nothing, 18, 103, 172, 10},
                  {MakeLabel("Delay at startup:", this), 18, 93, 74, 8},
                  {pollDelay_, 94, 93, 15, 8},
                  {MakeLabel("seconds", this), 112, 93, 40, 8},
                  {debugFrame, 8, 52, 184, 35},
                  {debugEmsi_, 18, 69, 172, 10},
                  {debugZModem_, 18, 56, 172, 10},
                  {truncateFrame, 8, 2, 184, 48},
                  {autotruncate_, 18, 30, 172, 10},
                  {bySize, 30, 19, 42, 10},
                  {MakeLabel("at", this), 76, 20, 14, 8},
                  {maxKb_, 92, 20, 23, 8},
                  {MakeLabel("Kb, to", this), 117, 20, 30, 8},
                  {minKb_, 149, 20, 23, 8},
                  {MakeLabel("Kb", this), 174, 20, 14, 8},
                  {byAge, 30, 7, 42, 10},
                  {MakeLabel("at", this), 76, 8, 14, 8},
                  {maxDays_, 92, 8, 23, 8},
                  {MakeLabel("days, to", this), 117, 8, 40, 8},
                  {minDays_, 159, 8, 23, 8}});
}

QWidget* OptionsPage::FocusControl() const { return pollBosses_; }

QWidget* OptionsPage::UnfitField() const
{
    if (ParsePollTimes(ToLatin1(pollTimes_->text())))
        return nullptr;
    ShowWarning("The times to poll at are not times of day such as 07:00 or 19:30");
    return pollTimes_;
}

void OptionsPage::Store(Settings& settings) const
{
    Configuration& c = settings.configuration;
    if (startup_->checkedId() >= 0)
        c.startupAutoPoll = static_cast<std::uint16_t>(startup_->checkedId());
    c.startupPollDelay = NumberOf(pollDelay_);
    c.schedulePollEvery = NumberOf(pollEvery_);
    c.schedulePollTimes = ToLatin1(pollTimes_->text().simplified());
    c.optionDebugEmsi = debugEmsi_->isChecked() ? 1 : 0;
    c.optionDebugZModem = debugZModem_->isChecked() ? 1 : 0;
    c.optionCallOrder = static_cast<std::uint16_t>(callOrder_->currentIndex());
    c.autotruncateEnabled = autotruncate_->isChecked() ? 1 : 0;
    c.autotruncateSize = truncateBy_->checkedId() == 1 ? 1 : 0;
    c.autotruncateMinKb = NumberOf(minKb_);
    c.autotruncateMaxKb = NumberOf(maxKb_);
    c.autotruncateMinDays = NumberOf(minDays_);
    c.autotruncateMaxDays = NumberOf(maxDays_);
    CorrectTruncationLimits(c);
}
