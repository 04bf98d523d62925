#pragma once

#include <cstdint>
#include <string_view>

// The value of one hexadecimal digit in either case; -1 for any other character. Inline, so that
// the ZModem engine, which links nothing else of the program, can use it too.
[[nodiscard]] constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the decimal digits text starts with and removes them from it; false when there is none.
// The value keeps its low 32 bits, as the formats that use it always read it.
[[nodiscard]] bool ReadDecimal(std::string_view& text, std::uint32_t& value);
