#pragma once

#include <optional>

#include "core/configuration.h"
#include "outbound/bso_names.h"

// The tosser's outbound as the settings name it: dirOutbound for the zone of dirOutboundZone, or
// of boss 1 when that is 0. None when dirOutbound is empty.
[[nodiscard]] std::optional<BsoRoot> OutboundRoot(const Settings& settings);
