#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

struct NetAddress {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;
    // Ordered as the node index sorts its keys.
    auto operator<=>(const NetAddress&) const = default;
};

// "zone:net/node.point", the point always written.
[[nodiscard]] std::string FormatNetAddress(const NetAddress& address);
// Reads "%u:%u/%u.%u" as scanf would: parts not read become 0, each part keeps its low 16 bits,
// text after the fourth number is ignored. True only when all four numbers were read.
[[nodiscard]] bool ParseNetAddress(std::string_view text, NetAddress& address);
[[nodiscard]] bool IsValidNetAddress(std::string_view text);
// An address as users write it in settings and on command lines: "zone:net/node.point", or
// "zone:net/node" for point 0; nothing but blanks may follow.
[[nodiscard]] bool ParseUserAddress(std::string_view text, NetAddress& address);
// An address as a remote presents it, written as the queues hold addresses: the domain cut off,
// ".0" for a node ("2:280/1@fidonet" becomes "2:280/1.0").
[[nodiscard]] std::string NormaliseRemoteAddress(std::string_view presented);
[[nodiscard]] bool SameNetAddress(const NetAddress& a, const NetAddress& b);
// Two addresses as written name the same system ("2:280/1" and "2:280/1.0"); texts that are not
// addresses are compared as they stand.
[[nodiscard]] bool SameWrittenAddress(std::string_view a, std::string_view b);
// Exact, case-sensitive comparison of two texts.
[[nodiscard]] bool SameText(std::string_view a, std::string_view b);
