#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace binkp {

// The challenge bytes of an "OPT ..." line that offers CRAM with MD5 among its algorithms
// ("CRAM-MD5-<hex>", "CRAM-SHA1/MD5-<hex>"); none when the line offers no such challenge.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> FindCramMd5Challenge(std::string_view text);

// The M_PWD argument answering challenge: "CRAM-MD5-" and the HMAC-MD5 of the challenge bytes
// keyed with the password as stored, in lower-case hex.
[[nodiscard]] std::string CramMd5Answer(std::string_view password,
                                        std::span<const std::uint8_t> challenge);

} // namespace binkp
