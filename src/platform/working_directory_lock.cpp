#include "platform/working_directory_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

WorkingDirectoryLock::WorkingDirectoryLock()
    : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_.IsValid() && ::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        inUse_ = errno == EWOULDBLOCK;
        fd_.Reset();
    }
}
