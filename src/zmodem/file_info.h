#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zmodem {

// The data subpacket of a ZFILE header: the name, then "size mtime mode serial files-left
// bytes-left" (times and mode in octal), each field optional from the size on.
struct FileInfo {
    std::string name;
    std::int64_t size = 0;
    std::int64_t fileTime = 0;
    std::uint32_t fileMode = 0;
    std::int64_t serial = 0;
    std::int64_t filesLeft = 0;
    std::int64_t bytesLeft = 0;
};

enum class FileInfoResult {
    Standard,
    NonStandard, // name and size are good, something after them is not
    Invalid,     // no name, no terminator, or a size ZModem positions cannot address
};

// ZModem positions are 32 bits wide, so no file may be larger.
inline constexpr std::int64_t kMaxFileSize = 0xFFFFFFFF;

[[nodiscard]] FileInfoResult DecodeFileInfo(std::span<const std::uint8_t> data, FileInfo& info);
[[nodiscard]] std::vector<std::uint8_t> EncodeFileInfo(const FileInfo& info);

} // namespace zmodem
