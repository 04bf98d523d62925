#include "platform/single_instance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string UserRuntimeDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return runtime;
    std::string directory = "/tmp/tidewell-" + std::to_string(::getuid());
    ::mkdir(directory.c_str(), 0700);
    return directory;
}

SingleInstanceLock::SingleInstanceLock(const std::string& name)
{
    std::string fileName;
    for (char c : name)
        fileName += (c == '/' || c == ' ') ? '_' : c;
    std::string path = UserRuntimeDirectory() + "/" + fileName + ".lock";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsValid())
        return;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    fd_ = std::move(fd);
}
