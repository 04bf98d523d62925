#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A file written under a temporary name beside its final path and renamed over it on Commit(), so
// that a reader sees the old file or the new one, never half of one. Without a Commit() the
// temporary file is removed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string finalPath);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file and writes all of content to disk; false on any failure.
    [[nodiscard]] bool Write(std::span<const std::uint8_t> content);
    [[nodiscard]] bool Write(std::string_view content);
    [[nodiscard]] bool Commit();

private:
    [[nodiscard]] bool WriteBytes(const void* data, std::size_t size);

    std::string finalPath_;
    std::string temporaryPath_;
};
