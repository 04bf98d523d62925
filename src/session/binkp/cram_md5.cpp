#include "session/binkp/cram_md5.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/number_text.h"

namespace binkp {

namespace {

std::optional<std::vector<std::uint8_t>> DecodeHex(std::string_view hex)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigitValue(hex[i]);
        int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

bool OffersMd5(std::string_view algorithms)
{
    for (;;) {
        std::size_t slash = algorithms.find('/');
        if (algorithms.substr(0, slash) == "MD5")
            return true;
        if (slash == std::string_view::npos)
            return false;
        algorithms.remove_prefix(slash + 1);
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> FindCramMd5Challenge(std::string_view text)
{
    if (!text.starts_with("OPT "))
        return std::nullopt;
    text.remove_prefix(4);
    while (!text.empty()) {
        std::size_t blank = text.find(' ');
        std::string_view option = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        if (!option.starts_with("CRAM-"))
            continue;
        option.remove_prefix(5);
        std::size_t dash = option.find('-');
        if (dash == std::string_view::npos || !OffersMd5(option.substr(0, dash)))
            continue;
        if (std::optional challenge = DecodeHex(option.substr(dash + 1)))
            return challenge;
    }
    return std::nullopt;
}

std::string CramMd5Answer(std::string_view password, std::span<const std::uint8_t> challenge)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()), challenge.data(),
         challenge.size(), digest, &length);
    std::string answer = "CRAM-MD5-";
    for (unsigned int i = 0; i < length; ++i)
        AppendHexByte(answer, digest[i]);
    return answer;
}

} // namespace binkp
