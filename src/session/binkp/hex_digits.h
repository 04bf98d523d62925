#pragma once

#include <string>

namespace binkp {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of a hex digit of either case; -1 for any other character.
[[nodiscard]] inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A byte as two lower-case hex digits.
inline void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

} // namespace binkp
