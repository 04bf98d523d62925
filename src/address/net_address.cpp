#include "address/net_address.h"

#include "platform/number_text.h"

std::string FormatNetAddress(const NetAddress& address)
{
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
           std::to_string(address.node) + "." + std::to_string(address.point);
}

// Reads the first count numbers of "%u:%u/%u.%u"; text is left after the last one read.
static bool ReadParts(std::string_view& text, NetAddress& address, std::size_t count)
{
    address = NetAddress{};
    std::uint16_t* parts[] = {&address.zone, &address.net, &address.node, &address.point};
    const char separators[] = {':', '/', '.'};
    for (std::size_t i = 0; i < count; ++i) {
        if (!ScanNumber(text, *parts[i]))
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
