#pragma once

#include <string>
#include <string_view>

#include "core/configuration.h"

// A system's number as the compiled nodelist gives it.
enum class NodelistLookup { Listed, NotListed, Unusable };

struct NodelistPhone {
    NodelistLookup lookup = NodelistLookup::Unusable;
    std::string phone; // empty for an unpublished number
};

[[nodiscard]] NodelistPhone LookUpNodelistPhone(const Configuration& config,
                                                std::string_view address);
