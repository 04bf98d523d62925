#pragma once

#include <cstdint>
#include <string_view>

// The value of one hexadecimal digit in either case; -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);

// Reads the decimal digits text starts with and removes them from it; false when there is none.
// The value keeps its low 32 bits, as the formats that use it always read it.
[[nodiscard]] bool ReadDecimal(std::string_view& text, std::uint32_t& value);
