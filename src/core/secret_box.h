#pragma once

#include <optional>
#include <string>
#include <string_view>

// The boss passwords are kept in the profile sealed with a secret key from a file of mode 0600
// beside it, so a copy of TW.INI alone does not give them away. A sealed value reads
// "sealed:" followed by base64 of the nonce and the ciphertext.
inline constexpr const char* kSecretKeyName = "TW.KEY";

[[nodiscard]] bool IsSealed(std::string_view stored);
// Seals plain with the key in keyPath, creating the key file first when there is none. None when
// the key cannot be read or created.
[[nodiscard]] std::optional<std::string> SealSecret(std::string_view plain,
                                                    const std::string& keyPath);
// The plain text of a sealed value; a value that is not sealed is given back as it stands. None
// when the key is missing or the value was damaged.
[[nodiscard]] std::optional<std::string> OpenSecret(std::string_view stored,
                                                    const std::string& keyPath);
