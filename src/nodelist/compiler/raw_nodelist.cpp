#include "nodelist/compiler/raw_nodelist.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <strings.h>

#include "nodelist/nodelist_search.h"

namespace {
enum class Keyword {
    Zone,
    Region,
    Host,
    Hub,
    Normal, // empty keyword, Pvt and Hold
    Down,
    Boss,
    Point,
    Unknown,
};

enum Field : std::size_t {
    kKeyword,
    kNumber,
    kSystemName,
    kLocation,
    kSysop,
    kPhone,
    kBaud,
    kFlags,
    kFieldCount,
};

// Where the lines of one list have got to.
struct ListPosition {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t hub = 0;
    NetAddress lastNode; // the system a following Point line belongs to
    bool inBoss = false; // the systems after a Boss line are its points
};
} // namespace

static bool SameWord(std::string_view a, const char* b)
{
    return a.size() == std::char_traits<char>::length(b) &&
           ::strncasecmp(a.data(), b, a.size()) == 0;
}

static Keyword KeywordOf(std::string_view word)
{
    static constexpr std::pair<const char*, Keyword> kKeywords[] = {
        {"", Keyword::Normal},     {"Pvt", Keyword::Normal},    {"Hold", Keyword::Normal},
        {"Zone", Keyword::Zone},   {"Region", Keyword::Region}, {"Host", Keyword::Host},
        {"Hub", Keyword::Hub},     {"Down", Keyword::Down},     {"Boss", Keyword::Boss},
        {"Point", Keyword::Point},
    };
    for (const auto& [text, keyword] : kKeywords) {
        if (SameWord(word, text))
            return keyword;
    }
    return Keyword::Unknown;
}

// The eight fields of a data line; everything after the seventh comma is the flags field.
static std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < kFieldCount) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            break;
        fields.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    fields.push_back(line);
    return fields;
}

static std::optional<std::uint16_t> ParseNodeNumber(std::string_view text)
{
    std::uint16_t number = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size())
        return std::nullopt;
    return number;
}

static std::uint8_t BaudCode(std::string_view text)
{
    std::uint32_t bps = 0;
    std::from_chars(text.data(), text.data() + text.size(), bps);
    // The byte cannot hold more than 76500 bps; nothing defines a value beyond, so keep the
    // highest.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(bps / 300, 255));
}

static bool HasFlag(std::string_view flags, const char* wanted)
{
    while (true) {
        const std::size_t comma = flags.find(',');
        if (SameWord(flags.substr(0, comma), wanted))
            return true;
        if (comma == std::string_view::npos)
            return false;
        flags.remove_prefix(comma + 1);
    }
}

static std::uint16_t FlagsOf(Keyword keyword)
{
    switch (keyword) {
    case Keyword::Zone: return kV7FlagZone;
    case Keyword::Region: return kV7FlagRegion;
    case Keyword::Host: return kV7FlagHost;
    case Keyword::Hub: return kV7FlagHub;
    case Keyword::Point: return kV7FlagPoint;
    case Keyword::Normal:
    case Keyword::Down:
    case Keyword::Boss:
    case Keyword::Unknown: return 0;
    }
    return 0;
}

// Moves the list position on for a line with this keyword and number, and gives the line's address.
static NetAddress Advance(ListPosition& at, Keyword keyword, std::uint16_t number)
{
    switch (keyword) {
    case Keyword::Zone:
        at = ListPosition{number, number, 0, {number, number, 0, 0}, false};
        return at.lastNode;
    case Keyword::Region:
    case Keyword::Host:
        at = ListPosition{at.zone, number, 0, {at.zone, number, 0, 0}, false};
        return at.lastNode;
    case Keyword::Hub:
        at.hub = number;
        at.inBoss = false;
        at.lastNode = {at.zone, at.net, number, 0};
        return at.lastNode;
    case Keyword::Normal:
    case Keyword::Down:
        if (at.inBoss)
            return {at.lastNode.zone, at.lastNode.net, at.lastNode.node, number};
        at.lastNode = {at.zone, at.net, number, 0};
        return at.lastNode;
    case Keyword::Point: return {at.lastNode.zone, at.lastNode.net, at.lastNode.node, number};
    case Keyword::Boss:
    case Keyword::Unknown: break;
    }
    return {};
}

static NodelistSystem MakeSystem(const std::vector<std::string_view>& fields, Keyword keyword,
                                 const NetAddress& address, std::uint16_t hub)
{
    NodelistSystem system;
    system.address = address;
    V7Record& record = system.record;
    record.zone = address.zone;
    record.net = address.net;
    record.node = address.node;
    record.nodeFlags = address.point != 0 ? kV7FlagPoint : FlagsOf(keyword);
    record.hubNode = address.point != 0 ? address.point : hub;
    record.systemName = fields[kSystemName];
    record.location = fields[kLocation];
    record.sysopName = fields[kSysop];
    record.baudRate = BaudCode(fields[kBaud]);
    if (fields.size() > kFlags && HasFlag(fields[kFlags], "CM"))
        record.nodeFlags |= kV7FlagContinuousMail;
    const bool unlisted = SameWord(fields[kPhone], "-Unpublished-");
    if (!unlisted && !SameWord(fields[kKeyword], "Hold"))
        record.phone = fields[kPhone];
    // A system nobody can dial keeps only its place in the hierarchy.
    if (record.phone.empty())
        record.nodeFlags &= kV7AdminFlags;
    system.sysopKey = SysopIndexKey(fields[kSysop]);
    system.systemName = fields[kSystemName];
    if (fields.size() > kFlags)
        system.flags = fields[kFlags];
    return system;
}

void ReadRawNodelist(const std::vector<std::string_view>& lines,
                     std::vector<NodelistSystem>& systems, std::vector<std::string>& warnings)
{
    ListPosition at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty() || line.front() == ';')
            continue;
        const std::string lineName = "line " + std::to_string(i + 1);
        const std::vector<std::string_view> fields = SplitFields(line);
        const Keyword keyword = KeywordOf(fields[kKeyword]);
        if (keyword == Keyword::Unknown) {
            warnings.push_back(lineName + ": unknown keyword, skipped");
            continue;
        }
        if (keyword == Keyword::Boss) {
            NetAddress boss;
            if (fields.size() < 2 || !ParseSearchAddress(fields[kNumber], boss)) {
                warnings.push_back(lineName + ": unreadable Boss address, skipped");
                continue;
            }
            at.lastNode = {boss.zone, boss.net, boss.node, 0};
            at.inBoss = true;
            continue;
        }
        const std::optional<std::uint16_t> number =
            fields.size() > kBaud ? ParseNodeNumber(fields[kNumber]) : std::nullopt;
        if (!number) {
            warnings.push_back(lineName + ": not a nodelist line, skipped");
            continue;
        }
        const bool isPoint = keyword == Keyword::Point || (at.inBoss && keyword == Keyword::Normal);
        if (isPoint && *number == 0) {
            warnings.push_back(lineName + ": point number 0, skipped");
            continue;
        }
        const NetAddress address = Advance(at, keyword, *number);
        if (keyword == Keyword::Down)
            continue;
        systems.push_back(MakeSystem(fields, keyword, address, at.hub));
    }
}
