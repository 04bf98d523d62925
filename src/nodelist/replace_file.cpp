#include "nodelist/replace_file.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "platform/unique_fd.h"

ReplacementFile::ReplacementFile(std::string finalPath)
    : finalPath_(std::move(finalPath))
{
}

ReplacementFile::~ReplacementFile()
{
    if (!temporaryPath_.empty())
        ::unlink(temporaryPath_.c_str());
}

bool ReplacementFile::Write(std::span<const std::uint8_t> content)
{
    return WriteBytes(content.data(), content.size());
}

bool ReplacementFile::Write(std::string_view content)
{
    return WriteBytes(content.data(), content.size());
}

bool ReplacementFile::WriteBytes(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    std::string pattern = finalPath_ + ".XXXXXX";
    const UniqueFd fd(::mkstemp(pattern.data()));
    if (!fd.IsValid())
        return false;
    temporaryPath_ = pattern;
    // mkstemp makes the file private; the list is for everyone who may read the directory.
    ::fchmod(fd.Get(), 0644);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd.Get(), bytes + done, size - done);
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return ::fsync(fd.Get()) == 0;
}

bool ReplacementFile::Commit()
{
    if (temporaryPath_.empty() || ::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0)
        return false;
    temporaryPath_.clear();
    return true;
}
