#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/configuration.h"

// How a system that is no boss is called, chosen by optionCallOrder from its nodelist entry.
enum class NodelistLookup { Listed, NotListed, Unusable };

struct NodelistWay {
    bool internet = false;
    std::string number; // "binkp:HOST:PORT" or the phone to dial
    std::string why;    // for the log: "2:5020/100: binkp host:24554 (from the nodelist's INA)"
};

struct NodelistWayChoice {
    NodelistLookup lookup = NodelistLookup::Unusable;
    std::optional<NodelistWay> way;
    std::string reasonNotToCall; // when a listed system has no way the call order allows
};

[[nodiscard]] NodelistWayChoice ChooseNodelistWay(const Configuration& config,
                                                  std::string_view address);
