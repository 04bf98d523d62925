#include "nodelist/v7_text.h"

#include <array>

static constexpr std::string_view kAlphabet = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
static constexpr unsigned kApostropheCode = 28;

static constexpr std::array<std::uint8_t, 256> MakeCodeTable()
{
    std::array<std::uint8_t, 256> codes{};
    for (std::size_t code = 0; code < kAlphabet.size(); ++code) {
        const auto letter = static_cast<unsigned char>(kAlphabet[code]);
        codes[letter] = static_cast<std::uint8_t>(code);
        if (letter >= 'A' && letter <= 'Z')
            codes[letter - 'A' + 'a'] = static_cast<std::uint8_t>(code);
    }
    // Other compilers pack the back-quote as an apostrophe; we do the same.
    codes['`'] = kApostropheCode;
    return codes;
}

static constexpr std::array<std::uint8_t, 256> kCodes = MakeCodeTable();

static unsigned CodeOf(std::string_view text, std::size_t index)
{
    return index < text.size() ? kCodes[static_cast<unsigned char>(text[index])] : 0;
}

std::vector<std::uint8_t> PackV7Text(std::string_view text)
{
    std::vector<std::uint8_t> packed;
    packed.reserve((text.size() + 2) / 3 * 2);
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const unsigned word =
            (CodeOf(text, i) * 40 + CodeOf(text, i + 1)) * 40 + CodeOf(text, i + 2);
        packed.push_back(static_cast<std::uint8_t>(word));
        packed.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return packed;
}

static char LetterOf(unsigned code)
{
    // Code 39 and beyond are never packed; a damaged word shows them as spaces.
    return code < kAlphabet.size() ? kAlphabet[code] : ' ';
}

std::string UnpackV7Text(std::span<const std::uint8_t> packed)
{
    std::string text;
    text.reserve(packed.size() / 2 * 3);
    for (std::size_t i = 0; i + 1 < packed.size(); i += 2) {
        unsigned word = packed[i] | (packed[i + 1] << 8);
        const unsigned third = word % 40;
        word /= 40;
        const unsigned second = word % 40;
        word /= 40;
        text.push_back(LetterOf(word));
        text.push_back(LetterOf(second));
        text.push_back(LetterOf(third));
    }
    return text;
}

std::string V7TextForm(std::string_view text)
{
    std::string form;
    form.reserve(text.size());
    for (char c : text)
        form.push_back(LetterOf(kCodes[static_cast<unsigned char>(c)]));
    return form;
}

static bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

std::string CapitalizeWords(std::string_view text)
{
    std::string shown(text);
    bool wordStart = true;
    for (char& c : shown) {
        if (!wordStart && IsUpperLetter(c))
            c = static_cast<char>(c - 'A' + 'a');
        const bool inWord = IsUpperLetter(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        wordStart = !inWord;
    }
    return shown;
}
