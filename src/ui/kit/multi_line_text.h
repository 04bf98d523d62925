#pragma once

#include <cstddef>
#include <string>

class QPlainTextEdit;

// The most a file list or a command text may hold, as the program reads them.
inline constexpr std::size_t kMaxListText = 999;

// The text of a multi-line entry as the program reads it: 8-bit, each line ending in CR LF.
[[nodiscard]] std::string MultiLineText(const QPlainTextEdit& edit);

// Reads the text into text unless it is longer than kMaxListText; then shows a warning that says
// how much fits (what names the text in it) and gives false. Nothing is ever cut.
[[nodiscard]] bool ReadWholeListText(const QPlainTextEdit& edit, const char* what,
                                     std::string& text);
