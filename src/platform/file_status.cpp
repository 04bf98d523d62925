#include "platform/file_status.h"

#include <sys/stat.h>

std::optional<FileStatus> QueryFileStatus(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStatus{static_cast<std::uint64_t>(status.st_size), status.st_mtime,
                      static_cast<std::uint32_t>(status.st_mode & 07777)};
}
