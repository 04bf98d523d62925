#pragma once

#include "ui/kit/settings_page.h"

class QCheckBox;
class QLineEdit;

// "Node": this system's name, operator, location and phone, the four directories and the
// tosser's outbound, the toss command and whether it runs after a call, two handshake options.
class NodePage : public SettingsPage {
public:
    NodePage(const Settings& settings, QWidget* parent);

    [[nodiscard]] QWidget* FocusControl() const override;
    [[nodiscard]] QWidget* UnfitField() const override;
    // Directories are stored ending in "/": the program appends file names to them.
    void Store(Settings& settings) const override;

private:
    QLineEdit* siteName_;
    QLineEdit* yourName_;
    QLineEdit* location_;
    QLineEdit* phone_;
    QLineEdit* netmail_;
    QLineEdit* incoming_;
    QLineEdit* nodelist_;
    QLineEdit* temp_;
    QLineEdit* outbound_;
    QLineEdit* tossCommand_;
    QCheckBox* tossAfterCall_;
    QCheckBox* displayEmsi_;
    QCheckBox* checkEmsiCrc_;
};
