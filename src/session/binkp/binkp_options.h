#pragma once

#include <chrono>

namespace binkp {

// Resolution and connect together may take this long.
inline constexpr std::chrono::milliseconds kConnectLimit = std::chrono::seconds(30);

struct SessionLimits {
    std::chrono::milliseconds authorisation = std::chrono::seconds(60); // the whole handshake
    std::chrono::milliseconds silence = std::chrono::seconds(120);      // nothing moved either way
};

// What an internet call may be given besides the settings; the defaults are the program's.
struct CallLimits {
    std::chrono::milliseconds connect = kConnectLimit;
    SessionLimits session;
};

} // namespace binkp
