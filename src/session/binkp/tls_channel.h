#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "session/binkp/channel.h"

namespace binkp {

enum class TlsResult { Connected, Refused, Failed, Aborted };

// TLS 1.2 or newer on a connected socket, with OpenSSL. With no pin the remote's certificate must
// be trusted by the system's store and name host; with a pin its SHA-256 fingerprint must be the
// pin. The log says which certificate was taken, with its fingerprint, or why it was refused;
// failure says why the connection failed otherwise.
[[nodiscard]] TlsResult StartTls(UniqueFd socket, const std::string& host, std::string_view pin,
                                 std::chrono::steady_clock::time_point deadline,
                                 const std::atomic<bool>& abortFlag,
                                 std::unique_ptr<Channel>& channel, std::string& failure);

// A pin as typed ("ab:cd:...", blanks and colons anywhere, either case) as 64 upper-case hex
// digits; none when it is no SHA-256 fingerprint.
[[nodiscard]] std::optional<std::string> ReadCertificatePin(std::string_view pin);

} // namespace binkp
