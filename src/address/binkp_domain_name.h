#pragma once

#include <string>

#include "address/net_address.h"

// The name under which a system publishes its binkp host in the DNS:
// "f<node>.n<net>.z<zone>.binkp.net", with "p<point>." in front for a point.
[[nodiscard]] std::string BinkpDomainName(const NetAddress& address);
