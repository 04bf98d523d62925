#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

struct FileStatus {
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::uint32_t mode = 0; // permission bits
};

// Status of an ordinary file; none when it does not exist or is not an ordinary file.
[[nodiscard]] std::optional<FileStatus> QueryFileStatus(const std::string& path);
