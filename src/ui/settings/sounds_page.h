#pragma once

#include "ui/kit/settings_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Sounds": the sound files of three events, each with a file choice and a test, and whether the
// sounds play at all.
class SoundsPage : public SettingsPage {
public:
    SoundsPage(const Settings& settings, QWidget* parent);

    [[nodiscard]] QWidget* FocusControl() const override;
    [[nodiscard]] QWidget* UnfitField() const override;
    void Store(Settings& settings) const override;

private:
    // The entry of one sound file with its "filedialog" and "Test" buttons.
    struct SoundRow {
        QLineEdit* entry;
        QPushButton* choose;
        QPushButton* test;
    };
    SoundRow MakeSoundRow(const char* objectName, const std::string& file);

    QLineEdit* about_;
    QLineEdit* finished_;
    QLineEdit* aborted_;
    QCheckBox* enabled_;
};
