#include "core/secret_box.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/unique_fd.h"

static constexpr std::string_view kSealedPrefix = "sealed:";
using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

static bool ReadKey(const std::string& keyPath, SecretKey& key)
{
    UniqueFd fd(::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.IsValid())
        return false;
    ssize_t got = ::read(fd.Get(), key.data(), key.size());
    return got == static_cast<ssize_t>(key.size());
}

static bool CreateKey(const std::string& keyPath, SecretKey& key)
{
    randombytes_buf(key.data(), key.size());
    UniqueFd fd(
        ::open(keyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsValid())
        return false;
    if (::write(fd.Get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) ||
        ::fsync(fd.Get()) != 0) {
        ::unlink(keyPath.c_str());
        return false;
    }
    return true;
}

bool IsSealed(std::string_view stored)
{
    return stored.substr(0, kSealedPrefix.size()) == kSealedPrefix;
}

std::optional<std::string> SealSecret(std::string_view plain, const std::string& keyPath)
{
    if (sodium_init() < 0)
        return std::nullopt;
    SecretKey key;
    if (!ReadKey(keyPath, key) && !CreateKey(keyPath, key) && !ReadKey(keyPath, key))
        return std::nullopt;
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          sealed.data(), key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return std::string(kSealedPrefix) + text;
}

std::optional<std::string> OpenSecret(std::string_view stored, const std::string& keyPath)
{
    if (!IsSealed(stored))
        return std::string(stored);
    if (sodium_init() < 0)
        return std::nullopt;
    std::string_view text = stored.substr(kSealedPrefix.size());
    std::vector<unsigned char> sealed(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    SecretKey key;
    if (!ReadKey(keyPath, key))
        return std::nullopt;
    std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int failed = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), sealed.data() + crypto_secretbox_NONCEBYTES,
        length - crypto_secretbox_NONCEBYTES, sealed.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (failed != 0)
        return std::nullopt;
    return plain;
}
