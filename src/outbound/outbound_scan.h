#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "address/net_address.h"
#include "outbound/bso_names.h"

// A mail packet, flow file or file request waiting in the outbound.
struct OutboundItem {
    NetAddress address;
    BsoFileKind kind = BsoFileKind::Other;
    Flavour flavour = Flavour::Normal;
    std::string path;
    std::uintmax_t size = 0;
};

// Every item of every zone, sorted by address, then name.
[[nodiscard]] std::vector<OutboundItem> ListOutbound(const BsoRoot& root);
// The systems with mail to send that does not wait on hold, or with a poll request (an empty flow
// file of any flavour).
[[nodiscard]] std::vector<NetAddress> SystemsWithOutboundMail(const BsoRoot& root);
