#include "nodelist/internet_flags.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <strings.h>

namespace {
// The value after "NAME:" of the first flag called name (case ignored); an empty value for the bare
// flag; none when no flag is called name.
std::optional<std::string_view> FlagValue(std::string_view flags, std::string_view name)
{
    while (!flags.empty()) {
        const std::size_t comma = flags.find(',');
        const std::string_view flag = flags.substr(0, comma);
        if (flag.size() >= name.size() &&
            ::strncasecmp(flag.data(), name.data(), name.size()) == 0 &&
            (flag.size() == name.size() || flag[name.size()] == ':'))
            return flag.size() == name.size() ? std::string_view{} : flag.substr(name.size() + 1);
        if (comma == std::string_view::npos)
            break;
        flags.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port == 0 ||
        port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// "host", "host:port", "[v6]", "[v6]:port", "port"; an IPv6 address without brackets is taken
// whole.
struct HostAndPort {
    std::string_view host;
    std::optional<std::uint16_t> port;
};

HostAndPort SplitHostAndPort(std::string_view value)
{
    if (value.starts_with('[')) {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos)
            return {};
        const std::string_view rest = value.substr(close + 1);
        return {value.substr(1, close - 1),
                rest.starts_with(':') ? ParsePort(rest.substr(1)) : std::nullopt};
    }
    if (const std::optional<std::uint16_t> port = ParsePort(value))
        return {{}, port};
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos || value.find(':', colon + 1) != std::string_view::npos)
        return {value, std::nullopt};
    return {value.substr(0, colon), ParsePort(value.substr(colon + 1))};
}

bool IsLabel(std::string_view label)
{
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
           });
}
} // namespace

bool IsHostName(std::string_view text)
{
    if (text.size() > 253 || text.find('.') == std::string_view::npos)
        return false;
    while (true) {
        const std::size_t dot = text.find('.');
        if (!IsLabel(text.substr(0, dot)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        text.remove_prefix(dot + 1);
    }
}

std::optional<BinkpHost> BinkpHostOf(const NetAddress& address, std::string_view systemName,
                                     std::string_view flags)
{
    const std::optional<std::string_view> ibn = FlagValue(flags, "IBN");
    if (!ibn)
        return std::nullopt;
    const HostAndPort listed = SplitHostAndPort(*ibn);
    BinkpHost binkp;
    binkp.port = listed.port.value_or(kBinkpPort);
    if (!listed.host.empty()) {
        binkp.host = listed.host;
        binkp.source = BinkpHostSource::IbnFlag;
    } else if (const std::optional<std::string_view> ina = FlagValue(flags, "INA");
               ina && !SplitHostAndPort(*ina).host.empty()) {
        binkp.host = SplitHostAndPort(*ina).host;
        binkp.source = BinkpHostSource::InaFlag;
    } else if (IsHostName(systemName)) {
        binkp.host = systemName;
        binkp.source = BinkpHostSource::SystemName;
    } else {
        binkp.host = BinkpDomainName(address);
        binkp.source = BinkpHostSource::Dns;
    }
    return binkp;
}

std::string FormatBinkpHost(const BinkpHost& binkp)
{
    const bool v6 = binkp.host.find(':') != std::string::npos;
    return (v6 ? "[" + binkp.host + "]" : binkp.host) + ":" + std::to_string(binkp.port);
}

std::string_view DescribeSource(BinkpHostSource source)
{
    switch (source) {
    case BinkpHostSource::IbnFlag: return "from the nodelist's IBN";
    case BinkpHostSource::InaFlag: return "from the nodelist's INA";
    case BinkpHostSource::SystemName: return "from the nodelist's system name";
    case BinkpHostSource::Dns: return "the DNS name of its address";
    }
    return "";
}

bool IsDialablePhone(std::string_view phone)
{
    return !phone.empty() && !phone.starts_with("000-");
}
