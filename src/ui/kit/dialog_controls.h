#pragma once

#include <string>
#include <string_view>

#include <QLabel>
#include <QPushButton>

// Controls as the dialog tables name them: texts are the program's own 8-bit texts, a "~" marks
// the mnemonic letter. The object name lets tests find the control.
[[nodiscard]] QLabel* MakeLabel(const char* text, QWidget* parent);
[[nodiscard]] QPushButton* MakeButton(const char* text, const char* objectName, QWidget* parent);

// Texts between the program's 8-bit records and the widgets.
[[nodiscard]] std::string ToLatin1(const QString& text);
[[nodiscard]] QString FromLatin1(std::string_view text);
