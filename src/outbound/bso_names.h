#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/net_address.h"

// How urgently a mail packet or flow file of the outbound is to go, by the letter of its name.
enum class Flavour { Immediate, Crash, Direct, Normal, Hold };

[[nodiscard]] std::optional<Flavour> FlavourOfLetter(char letter);
[[nodiscard]] std::string_view FlavourName(Flavour flavour);

// The outbound's root and the zone its root directory holds; other zones live beside it in
// "<root>.<zzz>" (three lower-case hex digits).
struct BsoRoot {
    std::string directory; // without a trailing slash
    std::uint16_t defaultZone = 0;
};

// The path of a system's files without their extension: "<zone dir>/NNNNnnnn" for a node,
// "<zone dir>/NNNNnnnn.pnt/0000pppp" for a point.
[[nodiscard]] std::string SystemBasePath(const BsoRoot& root, const NetAddress& address);

// What a name in an outbound directory is, as the tossers write them.
enum class BsoFileKind { Packet, FlowFile, Request, Other };
struct BsoName {
    BsoFileKind kind = BsoFileKind::Other;
    // In a .pnt directory the name is "0000pppp": net 0, node the point.
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    Flavour flavour = Flavour::Normal;
};
// Up to four hex digits, in either case; none for anything else.
[[nodiscard]] std::optional<std::uint16_t> ReadHexWord(std::string_view text);
// "01180001.cut" is a crash packet for net 0x118 node 1; letter case does not matter.
[[nodiscard]] BsoName ParseBsoName(std::string_view name);
