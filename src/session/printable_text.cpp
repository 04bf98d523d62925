#include "session/printable_text.h"

#include "platform/number_text.h"

namespace {

constexpr std::size_t kMaxCharacters = 200;

// The length of the well-formed UTF-8 character text starts with and its code point; 0 when it
// starts with none (a stray byte, an overlong form, a surrogate, or beyond U+10FFFF).
std::size_t Utf8Length(std::string_view text, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string Printable(std::string_view text)
{
    std::string line;
    for (std::size_t characters = 0; !text.empty() && characters < kMaxCharacters; ++characters) {
        char32_t codePoint = 0;
        std::size_t length = Utf8Length(text, codePoint);
        if (length == 0) {
            line += "\\x";
            AppendHexByte(line, static_cast<unsigned char>(text[0]));
            length = 1;
        } else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
            line += '?';
        } else {
            line += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return line;
}
