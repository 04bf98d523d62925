#pragma once

#include <string>

#include "platform/number_text.h"

namespace binkp {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// A byte as two lower-case hex digits.
inline void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

} // namespace binkp
