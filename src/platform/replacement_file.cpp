#include "platform/replacement_file.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/durable_file.h"

static constexpr std::size_t kBufferSize = 64 * 1024;

ReplacementFile::ReplacementFile(std::string path, OnFailure onFailure)
    : path_(std::move(path))
    , tempPath_(path_ + ".new")
    , onFailure_(onFailure)
    , fd_(::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
{
    buffer_.reserve(kBufferSize);
}

ReplacementFile::~ReplacementFile()
{
    if (fd_.IsValid() && !committed_)
        ::unlink(tempPath_.c_str());
}

bool ReplacementFile::Flush()
{
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        ssize_t n = ::write(fd_.Get(), buffer_.data() + done, buffer_.size() - done);
        if (n <= 0)
            failed_ = true;
        else
            done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return !failed_;
}

bool ReplacementFile::Write(std::string_view bytes)
{
    if (!fd_.IsValid() || failed_)
        return false;
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize)
        return Flush();
    return true;
}

bool ReplacementFile::Write(std::span<const std::uint8_t> bytes)
{
    return Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ReplacementFile::Commit()
{
    if (!fd_.IsValid())
        return false;
    // On the disk before the rename: after a power cut the old file or the new one is there,
    // never an empty one.
    bool written = Flush() && SyncFile(fd_.Get()) && ::close(fd_.Release()) == 0;
    if (written && std::rename(tempPath_.c_str(), path_.c_str()) == 0) {
        committed_ = true;
        std::size_t slash = path_.rfind('/');
        (void)SyncDirectory(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
        return true;
    }
    ::unlink(tempPath_.c_str());
    if (onFailure_ == OnFailure::RemoveOld)
        ::unlink(path_.c_str());
    committed_ = true; // nothing left to remove
    return false;
}
