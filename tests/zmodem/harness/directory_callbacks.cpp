#include "directory_callbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

DirectoryCallbacks::DirectoryCallbacks(std::string inbound)
    : inbound_(std::move(inbound))
{
}

DirectoryCallbacks::~DirectoryCallbacks()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DirectoryCallbacks::Reported(zmodem::StatusCode code) const
{
    return std::any_of(statuses_.begin(), statuses_.end(),
                       [code](const Status& status) { return status.code == code; });
}

int DirectoryCallbacks::StatusCallback(zmodem::StatusCode code,
                                       std::span<const std::int64_t> values, std::string_view)
{
    statuses_.push_back({code, {values.begin(), values.end()}});
    static const bool trace = std::getenv("TW_ZMODEM_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "%p status %d", static_cast<void*>(this), static_cast<int>(code));
        for (std::int64_t value : values)
            std::fprintf(stderr, " %lld", static_cast<long long>(value));
        std::fprintf(stderr, "\n");
    }
    return 0;
}

zmodem::ReceiveFileResult DirectoryCallbacks::ReceiveFileCallback(std::string& name, std::int64_t,
                                                                  std::int64_t, std::int64_t,
                                                                  std::int64_t,
                                                                  const zmodem::FileOptions&,
                                                                  std::int64_t& offset)
{
    offered_.push_back(name);
    if (skip_.count(name) != 0) {
        name.clear();
        return zmodem::ReceiveFileResult::Take;
    }
    if (name.find('/') != std::string::npos)
        return zmodem::ReceiveFileResult::CannotOpen;
    currentPath_ = inbound_ + "/" + name;
    struct stat existing {};
    bool resume = resume_ && ::stat(currentPath_.c_str(), &existing) == 0;
    fd_ = ::open(currentPath_.c_str(), resume ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd_ < 0)
        return zmodem::ReceiveFileResult::CannotOpen;
    offset = resume ? existing.st_size : 0;
    lastOffset_ = offset;
    return zmodem::ReceiveFileResult::Take;
}

int DirectoryCallbacks::NextFileCallback(std::string& name, std::int64_t& size,
                                         std::int64_t& fileTime, std::uint32_t& fileMode,
                                         std::int64_t& filesLeft, std::int64_t& bytesLeft,
                                         zmodem::FileOptions&)
{
    while (!toSend_.empty()) {
        currentPath_ = toSend_.front();
        toSend_.pop_front();
        fd_ = ::open(currentPath_.c_str(), O_RDONLY);
        struct stat status {};
        if (fd_ < 0 || ::fstat(fd_, &status) != 0)
            continue;
        name = currentPath_.substr(currentPath_.rfind('/') + 1);
        size = status.st_size;
        fileTime = status.st_mtime;
        fileMode = status.st_mode;
        filesLeft = static_cast<std::int64_t>(toSend_.size()) + 1;
        bytesLeft = 0;
        return 0;
    }
    return 0;
}

int DirectoryCallbacks::FileDoneCallback(std::string& name, std::int64_t fileTime,
                                         std::int64_t retransmissions, bool success,
                                         std::int64_t bytes)
{
    done_.push_back({name, success, bytes, retransmissions});
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!inbound_.empty() && fileTime != 0) {
        timeval times[2] = {{fileTime, 0}, {fileTime, 0}};
        ::utimes(currentPath_.c_str(), times);
    }
    name.clear();
    return 0;
}

int DirectoryCallbacks::SeekCallback(std::int64_t offset)
{
    return ::lseek(fd_, offset, SEEK_SET) == offset ? 0 : 1;
}

int DirectoryCallbacks::ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count)
{
    ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got < 0)
        return 1;
    count = static_cast<std::size_t>(got);
    read_ += got;
    if (onRead)
        onRead(read_);
    return 0;
}

zmodem::WriteResult DirectoryCallbacks::WriteCallback(std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = ::write(fd_, data.data() + done, data.size() - done);
        if (wrote <= 0)
            return zmodem::WriteResult::NotWritten;
        done += static_cast<std::size_t>(wrote);
    }
    written_ += static_cast<std::int64_t>(data.size());
    if (onWrite)
        onWrite(written_);
    return zmodem::WriteResult::Written;
}
