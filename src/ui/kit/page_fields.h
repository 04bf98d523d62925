#pragma once

#include <cstddef>
#include <string>

#include <QCheckBox>
#include <QLineEdit>

#include "core/fixed_text.h"
#include "ui/kit/dialog_controls.h"

// The controls of the settings pages and the way their texts reach the settings: fixed fields are
// 8-bit texts limited to their capacity, paths and commands are names in the file system's
// encoding and may be as long as kMaxSettingText.

// An entry field that takes at most maxLength characters.
[[nodiscard]] QLineEdit* MakeEntry(const char* objectName, int maxLength, QWidget* parent);
// An entry field for a fixed text field: it takes what the field holds.
template <std::size_t N>
[[nodiscard]] QLineEdit* MakeFieldEntry(const char* objectName, const char (&field)[N],
                                        QWidget* parent)
{
    QLineEdit* entry = MakeEntry(objectName, static_cast<int>(N - 1), parent);
    entry->setText(FromLatin1(FieldText(field)));
    return entry;
}
// An entry field for a path, command or device setting.
[[nodiscard]] QLineEdit* MakePathEntry(const char* objectName, const std::string& setting,
                                       QWidget* parent);
// An entry field for a number, shown in decimal.
[[nodiscard]] QLineEdit* MakeNumberEntry(const char* objectName, unsigned value, int maxLength,
                                         QWidget* parent);
[[nodiscard]] QCheckBox* MakeCheckBox(const char* text, const char* objectName, bool checked,
                                      QWidget* parent);

template <std::size_t N> void StoreField(const QLineEdit* entry, char (&field)[N])
{
    SetField(field, ToLatin1(entry->text())); // the entry holds no more than the field
}
[[nodiscard]] std::string PathText(const QString& text);
[[nodiscard]] std::string PathText(const QLineEdit* entry);

// False, after a warning that names the field by its label, when a text of length characters
// does not fit a setting that holds capacity.
[[nodiscard]] bool FitsSetting(const char* label, std::size_t length, std::size_t capacity);
[[nodiscard]] bool PathFits(const QLineEdit* entry, const char* label);
