#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/configuration.h"

// Why a queued system cannot be called at all, to drop it at once instead of failing every try:
// a boss without a number or host, an address that is neither a boss's nor in a nodelist that can
// be read (left from before a boss's address changed), or a listed system with neither a phone
// nor a binkp host that optionCallOrder lets us use. None when it may be called.
[[nodiscard]] std::optional<std::string> ReasonNotToCall(const Settings& settings,
                                                         std::string_view address);
