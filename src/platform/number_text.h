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

enum class HexLetters { Lower, Upper };

// Appends a byte to a text or byte buffer as two hexadecimal digits, the high one first. Inline,
// for the ZModem engine too.
template <typename Buffer>
void AppendHexByte(Buffer& out, std::uint8_t byte, HexLetters letters = HexLetters::Lower)
{
    const char* digits = letters == HexLetters::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    out.push_back(static_cast<typename Buffer::value_type>(digits[byte >> 4]));
    out.push_back(static_cast<typename Buffer::value_type>(digits[byte & 0x0F]));
}

// Reads the decimal digits text starts with and removes them from it; false when there is none.
// The value keeps its low 32 bits: a longer number in the texts that use it wraps, never fails.
[[nodiscard]] bool ReadDecimal(std::string_view& text, std::uint32_t& value);
// Reads one number as scanf's "%u" and "%d" do and removes it from text: blanks skipped, an
// optional sign, decimal digits; the value keeps its low 16 bits, as the address fields do. False,
// with text unchanged, when there is no digit.
[[nodiscard]] bool ScanNumber(std::string_view& text, std::uint16_t& value);
