#include "outbound/bso_names.h"

#include <cctype>
#include <cstdio>

#include "platform/number_text.h"

namespace {

std::string HexWords(std::uint16_t high, std::uint16_t low)
{
    char text[9];
    std::snprintf(text, sizeof text, "%04x%04x", high, low);
    return text;
}

BsoFileKind KindOfExtension(std::string_view extension, Flavour& flavour)
{
    std::string lower;
    for (char c : extension)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "req")
        return BsoFileKind::Request;
    std::optional<Flavour> letter = FlavourOfLetter(lower[0]);
    if (!letter)
        return BsoFileKind::Other;
    flavour = *letter;
    if (lower.substr(1) == "ut")
        return BsoFileKind::Packet;
    if (lower.substr(1) == "lo")
        return BsoFileKind::FlowFile;
    return BsoFileKind::Other;
}

} // namespace

std::optional<std::uint16_t> ReadHexWord(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<Flavour> FlavourOfLetter(char letter)
{
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'i': return Flavour::Immediate;
    case 'c': return Flavour::Crash;
    case 'd': return Flavour::Direct;
    case 'o':
    case 'f': return Flavour::Normal;
    case 'h': return Flavour::Hold;
    default: return std::nullopt;
    }
}

std::string_view FlavourName(Flavour flavour)
{
    switch (flavour) {
    case Flavour::Immediate: return "immediate";
    case Flavour::Crash: return "crash";
    case Flavour::Direct: return "direct";
    case Flavour::Normal: return "normal";
    case Flavour::Hold: return "hold";
    }
    return "";
}

std::string SystemBasePath(const BsoRoot& root, const NetAddress& address)
{
    std::string path = root.directory;
    if (address.zone != root.defaultZone) {
        char zone[8];
        std::snprintf(zone, sizeof zone, ".%03x", address.zone);
        path += zone;
    }
    path += "/" + HexWords(address.net, address.node);
    if (address.point != 0)
        path += ".pnt/" + HexWords(0, address.point);
    return path;
}

BsoName ParseBsoName(std::string_view name)
{
    BsoName parsed;
    if (name.size() != 12 || name[8] != '.')
        return parsed;
    std::optional<std::uint16_t> net = ReadHexWord(name.substr(0, 4));
    std::optional<std::uint16_t> node = ReadHexWord(name.substr(4, 4));
    if (!net || !node)
        return parsed;
    parsed.kind = KindOfExtension(name.substr(9), parsed.flavour);
    parsed.net = *net;
    parsed.node = *node;
    return parsed;
}
