#include "platform/number_text.h"

#include <cctype>

bool ReadDecimal(std::string_view& text, std::uint32_t& value)
{
    std::size_t at = 0;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    text.remove_prefix(at);
    return at > 0;
}

bool ScanNumber(std::string_view& text, std::uint16_t& value)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::string_view rest = text.substr(at);
    std::uint32_t number = 0;
    if (!ReadDecimal(rest, number))
        return false;
    value = static_cast<std::uint16_t>(negative ? 0u - number : number);
    text = rest;
    return true;
}
