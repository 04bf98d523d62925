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

// Where an internet call goes: "binkp:HOST[:PORT]", HOST a name, an IPv4 address or an IPv6
// address in brackets.
struct InternetAddress {
    std::string host;
    std::uint16_t port = kDefaultPort;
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
