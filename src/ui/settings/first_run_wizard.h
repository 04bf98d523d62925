#pragma once

#include <QWizard>

#include "core/configuration.h"

class QLineEdit;

// The first-run assistant: the user's name, the point's address, its boss (name, address, host or
// phone, session password). Finishing stores them in the first boss slot and creates the four
// directories of the settings; cancelling changes nothing.
class FirstRunWizard : public QWizard {
public:
    explicit FirstRunWizard(QWidget* parent);

    // The settings with what was typed, checked as the settings notebook checks them.
    [[nodiscard]] Settings Entered(const Settings& settings) const;

protected:
    bool validateCurrentPage() override;

private:
    QLineEdit* user_ = nullptr;
    QLineEdit* pointAddress_ = nullptr;
    QLineEdit* bossName_ = nullptr;
    QLineEdit* bossAddress_ = nullptr;
    QLineEdit* bossPhone_ = nullptr;
    QLineEdit* password_ = nullptr;
};

// A settings table with no boss in use: the program has not been set up yet.
[[nodiscard]] bool NeedsFirstRun(const Settings& settings);
// Shows the assistant; on Finish stores and saves the settings and creates the directories.
// False when the user skipped it.
bool RunFirstRunWizard(QWidget* parent);
