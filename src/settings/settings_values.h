#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// A boss's address as typed, read as the profile loader reads it and written in full: "2:280/1"
// is "2:280/1.0". An empty text stays empty, the address 0.
struct TypedAddress {
    std::string text;
    NetAddress address;
};
// None when the text is not an address ("2:280/l").
[[nodiscard]] std::optional<TypedAddress> ReadTypedAddress(std::string_view typed);

// A port setting the modem way can open: a device path ("/dev/ttyUSB0") or a port number n for
// /dev/ttyS<n-1>. Empty is allowed: a point that calls only over the internet has no port.
[[nodiscard]] bool IsPortSetting(std::string_view text);
