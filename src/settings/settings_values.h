#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/configuration.h"

// What the settings pages do to the values typed, apart from the widgets.

// A number field's text as the program reads it: leading blanks, an optional sign and the digits
// that follow; 0 without digits. The result wraps in 32 bits; a narrower setting keeps its low
// bits, as its width does.
[[nodiscard]] std::uint32_t ParseSettingNumber(std::string_view text);

// The letters a to z become A to Z; every other character stays.
void ToUpperCase(std::string& text);

// A directory as the program uses it, a prefix for file names: "/" appended unless it is empty or
// already ends in one.
[[nodiscard]] std::string AsDirectory(std::string directory);

// Keeps the log truncation limits apart, each correction with its warning box. The limits are
// 16-bit settings, so the arithmetic on them wraps as a stored value would.
void CorrectTruncationLimits(Configuration& configuration);

// Moves the bosses in use, in their order, to the front of the table and clears the rest.
void CompactBossTable(BossTable& table);
