#include "session/alternative_name.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <strings.h>

#include "platform/number_text.h"

namespace {

using IsTaken = std::function<bool(const std::string&)>;

constexpr std::size_t kHexBaseLength = 8;
constexpr std::string_view kBundleDays[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
constexpr std::string_view kBundleCounters = "0123456789abcdefghijklmnopqrstuvwxyz";

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool HasUpperCase(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; });
}

// Eight hex digits and an extension (or none).
bool HasHexBase(std::string_view name)
{
    return name.size() >= kHexBaseLength &&
           std::all_of(name.begin(), name.begin() + kHexBaseLength,
                       [](char c) { return HexDigitValue(c) >= 0; }) &&
           (name.size() == kHexBaseLength || name[kHexBaseLength] == '.');
}

bool IsPacket(std::string_view name)
{
    return name.size() == kHexBaseLength + 4 && HasHexBase(name) &&
           SameIgnoringCase(name.substr(kHexBaseLength), ".pkt");
}

// The next free eight hex digits upwards, in the case the name was written in.
std::optional<std::string> NextHexBase(std::string_view name, const IsTaken& isTaken)
{
    std::uint32_t value = 0;
    for (char c : name.substr(0, kHexBaseLength))
        value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(c));
    const char* format = HasUpperCase(name) ? "%08X" : "%08x";
    const std::string rest(name.substr(kHexBaseLength));
    for (std::uint32_t step = 1; step != 0; ++step) {
        char digits[kHexBaseLength + 1];
        std::snprintf(digits, sizeof digits, format, static_cast<unsigned>(value + step));
        std::string candidate = digits + rest;
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The bundle's last character counted on through 0-9 and a-z, round to where it started.
std::optional<std::string> NextBundleCounter(std::string_view name, const IsTaken& isTaken)
{
    const bool upper = HasUpperCase(name.substr(name.size() - 3, 2));
    const std::size_t start = kBundleCounters.find(
        static_cast<char>(std::tolower(static_cast<unsigned char>(name.back()))));
    std::string candidate(name);
    for (std::size_t step = 1; step < kBundleCounters.size(); ++step) {
        const char counter = kBundleCounters[(start + step) % kBundleCounters.size()];
        candidate.back() =
            upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(counter))) : counter;
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The first bytes of text that fit into room, never half a UTF-8 character.
std::string_view CutToFit(std::string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text;
    while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80)
        --room;
    return text.substr(0, room);
}

// report.txt with 1 gives report.1.txt; an extension too long to leave room counts as base.
std::string WithCounter(std::string_view name, unsigned long long counter)
{
    std::size_t dot = name.rfind('.');
    std::string_view extension = dot == std::string_view::npos || dot == 0 ? "" : name.substr(dot);
    std::string tail = "." + std::to_string(counter);
    if (tail.size() + extension.size() < NAME_MAX)
        tail += extension;
    else
        extension = {};
    const std::string_view base = name.substr(0, name.size() - extension.size());
    return std::string(CutToFit(base, NAME_MAX - tail.size())) + tail;
}

} // namespace

bool IsEchomailBundle(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4)
        return false;
    const std::string_view day = name.substr(dot + 1, 2);
    const char counter = static_cast<char>(std::tolower(static_cast<unsigned char>(name.back())));
    return std::any_of(std::begin(kBundleDays), std::end(kBundleDays),
                       [&](std::string_view known) { return SameIgnoringCase(day, known); }) &&
           kBundleCounters.find(counter) != std::string_view::npos;
}

std::string AlternativeName(std::string_view name, const IsTaken& isTaken)
{
    std::optional<std::string> kept;
    if (IsPacket(name)) {
        kept = NextHexBase(name, isTaken);
    } else if (IsEchomailBundle(name)) {
        kept = NextBundleCounter(name, isTaken);
        if (!kept && HasHexBase(name))
            kept = NextHexBase(name, isTaken);
    }
    if (kept)
        return *kept;
    for (unsigned long long counter = 1;; ++counter) {
        std::string candidate = WithCounter(name, counter);
        if (!isTaken(candidate))
            return candidate;
    }
}
