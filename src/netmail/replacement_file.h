#pragma once

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// A file written under a temporary name beside its real one and renamed over it on Commit(), so
// a call that is sending the old file never sees it half rewritten. Removed unless committed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    [[nodiscard]] bool IsOpen() const { return fd_.IsValid(); }
    // Buffers the bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    // Writes what is buffered and puts the file in place. False, with the real file removed, when
    // any write failed: a damaged outbound file must not be sent.
    [[nodiscard]] bool Commit();

private:
    bool Flush();

    std::string path_;
    std::string tempPath_;
    UniqueFd fd_;
    std::string buffer_;
    bool failed_ = false;
    bool committed_ = false;
};
