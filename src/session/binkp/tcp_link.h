#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace binkp {

inline constexpr std::uint16_t kDefaultPort = 24554;
// binkp inside TLS cannot share the plain port: the remote would take our TLS greeting for
// frames. This is the port the TLS listeners of other binkp systems keep to.
inline constexpr std::uint16_t kDefaultTlsPort = 24553;

// Where an internet call goes: "binkp:HOST[:PORT]", or "binkps:HOST[:PORT]" for binkp inside
// TLS; HOST a name, an IPv4 address or an IPv6 address in brackets.
struct InternetAddress {
    std::string host;
    std::uint16_t port = kDefaultPort;
    bool tls = false;
    bool operator==(const InternetAddress&) const = default;
};

// Whether a phone-number entry asks for an internet call.
[[nodiscard]] bool IsInternetNumber(std::string_view number);
// None when the entry is no internet number or its host or port cannot be used.
[[nodiscard]] std::optional<InternetAddress> ParseInternetNumber(std::string_view number);

enum class ConnectResult { Connected, Refused, NotFound, TimedOut, Aborted };

// Resolves and connects within limit, trying each address of the host in turn. The socket is
// non-blocking with TCP_NODELAY set: we batch our frames ourselves.
[[nodiscard]] ConnectResult ConnectTcp(const InternetAddress& address,
                                       std::chrono::milliseconds limit,
                                       const std::atomic<bool>& abortFlag, UniqueFd& socket,
                                       std::string& failure);

} // namespace binkp
