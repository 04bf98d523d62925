#include "address/net_address.h"

#include <cctype>

#include "platform/number_text.h"

std::string FormatNetAddress(const NetAddress& address)
{
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
           std::to_string(address.node) + "." + std::to_string(address.point);
}

// One "%u" conversion: blanks skipped, an optional sign, decimal digits; false when no digit.
static bool ReadUnsigned(std::string_view& text, std::uint16_t& value)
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

// Reads the first count numbers of "%u:%u/%u.%u"; text is left after the last one read.
static bool ReadParts(std::string_view& text, NetAddress& address, std::size_t count)
{
    address = NetAddress{};
    std::uint16_t* parts[] = {&address.zone, &address.net, &address.node, &address.point};
    const char separators[] = {':', '/', '.'};
    for (std::size_t i = 0; i < count; ++i) {
        if (!ReadUnsigned(text, *parts[i]))
            return false;
        if (i + 1 == count)
            break;
        if (text.empty() || text.front() != separators[i])
            return false;
        text.remove_prefix(1);
    }
    return true;
}

bool ParseNetAddress(std::string_view text, NetAddress& address)
{
    return ReadParts(text, address, 4);
}

bool ParseUserAddress(std::string_view text, NetAddress& address)
{
    std::string_view rest = text;
    if (!ReadParts(rest, address, 4)) {
        rest = text;
        if (!ReadParts(rest, address, 3))
            return false;
    }
    return rest.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsValidNetAddress(std::string_view text)
{
    NetAddress scratch;
    return ParseNetAddress(text, scratch);
}

bool SameNetAddress(const NetAddress& a, const NetAddress& b) { return a == b; }

bool SameText(std::string_view a, std::string_view b) { return a == b; }

bool SameWrittenAddress(std::string_view a, std::string_view b)
{
    NetAddress first;
    NetAddress second;
    if (ParseUserAddress(a, first) && ParseUserAddress(b, second))
        return first == second;
    return a == b;
}

std::string NormaliseRemoteAddress(std::string_view presented)
{
    std::string address(presented.substr(0, presented.find('@')));
    if (address.find('.') == std::string::npos)
        address += ".0";
    return address;
}
