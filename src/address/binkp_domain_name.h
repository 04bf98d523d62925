#pragma once

#include <cstdint>
#include <string>

#include "address/net_address.h"

// The port binkp listens on unless a system names another.
inline constexpr std::uint16_t kBinkpPort = 24554;

// The name under which a system publishes its binkp host in the DNS:
// "f<node>.n<net>.z<zone>.binkp.net", with "p<point>." in front for a point.
[[nodiscard]] std::string BinkpDomainName(const NetAddress& address);
