#pragma once

#include <cstddef>

#include "ui/kit/settings_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Boss": the table of bosses, one shown at a time, with Add, Change name and Remove. Edits go to
// the page's own copy of the table; switching bosses keeps them, closing the notebook stores the
// table with the bosses moved to the front.
class BossPage : public SettingsPage {
public:
    BossPage(const Settings& settings, QWidget* parent);

    [[nodiscard]] QWidget* FocusControl() const override;
    [[nodiscard]] QWidget* UnfitField() const override;
    void Store(Settings& settings) const override;

private:
    // The address field shown whose text is not an address, after a warning naming it.
    [[nodiscard]] QLineEdit* UnreadableAddress() const;
    // True, with the field focused after the warning, while an address shown cannot be read:
    // the boss shown stays.
    [[nodiscard]] bool KeepsUnreadableAddress() const;
    void ReadFields(BossInfo& boss) const;
    // Writes the fields shown into the current slot, when it holds a boss.
    void StoreShown();
    // Makes slot current and shows it; a free slot shows empty fields that cannot be edited.
    void ShowSlot(std::size_t slot);
    // The list entry chosen by the user.
    void ChooseEntry(int index);
    void Add();
    void ChangeName();
    void Remove();

    BossTable table_;
    std::size_t current_ = 0;
    QComboBox* names_; // each entry carries its slot
    QLineEdit* phone_;
    QLineEdit* passwordSession_;
    QLineEdit* passwordPacket_;
    QLineEdit* passwordAreamgr_;
    QLineEdit* passwordFilemgr_;
    QLineEdit* routeTo_;
    QLineEdit* bossAddress_;
    QLineEdit* pointAddress_;
    QComboBox* authentication_; // each entry carries its BossAuthentication
    QLineEdit* certificatePin_;
    QPushButton* changeName_;
    QPushButton* remove_;
};
