#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/binkp_domain_name.h"
#include "address/net_address.h"

// Where the binkp host of a system came from.
enum class BinkpHostSource { IbnFlag, InaFlag, SystemName, Dns };

struct BinkpHost {
    std::string host; // a name, an IPv4 address or an IPv6 address (without brackets)
    std::uint16_t port = kBinkpPort;
    BinkpHostSource source = BinkpHostSource::Dns;

    bool operator==(const BinkpHost&) const = default;
};

// A system's binkp host and port from its nodelist line, none when its flags list no IBN. The host
// is the one in the IBN flag ("IBN:host", "IBN:host:port"), else the first INA flag's, else the
// system name when that is a host name, else the address's name under binkp.net. The port is the
// IBN flag's ("IBN:port" too), else kBinkpPort.
[[nodiscard]] std::optional<BinkpHost>
BinkpHostOf(const NetAddress& address, std::string_view systemName, std::string_view flags);

// "host:port", an IPv6 address in brackets so that its colons are not taken for the port's.
[[nodiscard]] std::string FormatBinkpHost(const BinkpHost& binkp);

// "from the nodelist's IBN" and so on, for the log.
[[nodiscard]] std::string_view DescribeSource(BinkpHostSource source);

// Whether a nodelist phone can be dialled: not empty (the compiler empties unpublished numbers)
// and not the "000-" that internet-only systems write.
[[nodiscard]] bool IsDialablePhone(std::string_view phone);

// Letters, digits and hyphens in labels of 1 to 63 characters that neither begin nor end with a
// hyphen, two labels at least: "bbs.example.org", not "Joe's_BBS" or "St_Louis".
[[nodiscard]] bool IsHostName(std::string_view text);
