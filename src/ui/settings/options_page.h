#pragma once

#include "ui/kit/settings_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

// "Options": how systems that are no boss are called, the scheduled polls of the open program,
// what happens after the first scan of the day,
// the debug lines and the truncation of the log.
class OptionsPage : public SettingsPage {
public:
    OptionsPage(const Settings& settings, QWidget* parent);

    [[nodiscard]] QWidget* FocusControl() const override;
    // The times to poll at must be times of day.
    [[nodiscard]] QWidget* UnfitField() const override;
    // Truncation limits that contradict each other are corrected, each with its warning.
    void Store(Settings& settings) const override;

private:
    QComboBox* callOrder_;  // item indexes are CallOrder values
    QButtonGroup* startup_; // button ids are AutoPoll values, as startupAutoPoll stores them
    QWidget* pollBosses_;
    QLineEdit* pollDelay_;
    QLineEdit* pollEvery_;
    QLineEdit* pollTimes_;
    QCheckBox* debugEmsi_;
    QCheckBox* debugZModem_;
    QCheckBox* autotruncate_;
    QButtonGroup* truncateBy_; // 1 by size, 0 by age
    QLineEdit* maxKb_;
    QLineEdit* minKb_;
    QLineEdit* maxDays_;
    QLineEdit* minDays_;
};
