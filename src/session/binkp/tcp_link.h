#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/binkp_domain_name.h"
#include "platform/unique_fd.h"

namespace binkp {

inline constexpr std::uint16_t kDefaultPort = kBinkpPort;
// binkp inside TLS cannot share the plain port: the remote would take our TLS greeting for
// frames. This is the port the TLS listeners of other binkp systems keep to.
inline constexpr std::uint16_t kDefaultTlsPort = 24553;

// Where an internet call goes: "binkp:HOST[:PORT]", or "binkps:HOST[:PORT]" for binkp inside
// TLS; HOST a name, an IPv4 address or an IPv6 address in brackets. No HOST leaves it to be found
// from the system's address.
struct InternetAddress {
    std::string host;                  // empty: to be found
    std::optional<std::uint16_t> port; // none: not written, the SRV record's or kDefaultPort
    bool tls = false;
    bool operator==(const InternetAddress&) const = default;
};

// Whether a phone-number entry asks for an internet call.
[[nodiscard]] bool IsInternetNumber(std::string_view number);
// None when the entry is no internet number or its host or port cannot be used.
[[nodiscard]] std::optional<InternetAddress> ParseInternetNumber(std::string_view number);

enum class ConnectResult { Connected, Refused, NotFound, TimedOut, Aborted };

// Resolves (see LookUpHost) and connects within limit. The addresses are tried as RFC 8305 has
// it: the next one 250 ms after the last began or at once when it failed, each for a limited
// time, the first to connect wins. Logs what the name gave and which address answered. The
// socket is non-blocking with TCP_NODELAY set: we batch our frames ourselves.
[[nodiscard]] ConnectResult ConnectTcp(const InternetAddress& address,
                                       std::chrono::milliseconds limit,
                                       const std::atomic<bool>& abortFlag, UniqueFd& socket,
                                       std::string& failure);

} // namespace binkp
