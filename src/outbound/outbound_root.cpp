#include "outbound/outbound_root.h"

std::optional<BsoRoot> OutboundRoot(const Settings& settings)
{
    const Configuration& c = settings.configuration;
    if (c.dirOutbound.empty())
        return std::nullopt;
    BsoRoot root;
    root.directory = c.dirOutbound;
    while (root.directory.size() > 1 && root.directory.back() == '/')
        root.directory.pop_back();
    root.defaultZone =
        c.dirOutboundZone != 0 ? c.dirOutboundZone : settings.bossTable[0].bossAddress.zone;
    return root;
}
