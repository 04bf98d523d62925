#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// What a failed replacement does to the file it was to replace.
enum class OnFailure {
    KeepOld,   // a reader goes on with the old file
    RemoveOld, // a stale file would be worse than none (an outbound packet must not be sent)
};

// A file written under a temporary name beside its real one and renamed over it on Commit(), so
// a reader sees the old file or the new one, never half of one. Removed unless committed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string path, OnFailure onFailure = OnFailure::KeepOld);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    [[nodiscard]] bool IsOpen() const { return fd_.IsValid(); }
    // Buffers the bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    bool Write(std::span<const std::uint8_t> bytes);
    // Writes what is buffered, flushes it to the disk and puts the file in place; false when any
    // write failed.
    [[nodiscard]] bool Commit();

private:
    bool Flush();

    std::string path_;
    std::string tempPath_;
    OnFailure onFailure_;
    UniqueFd fd_;
    std::string buffer_;
    bool failed_ = false;
    bool committed_ = false;
};
