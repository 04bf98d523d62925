#include "fault_injection.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex& FaultLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<bool> armed{false};
Fault fault{};
int matchingCalls = 0;
int fired = 0;

std::string PathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = ::readlink(link, target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// True when this call is the one to fail; errno is set then.
bool ShouldFail(FaultOperation operation, const std::string& path)
{
    if (!armed.load())
        return false;
    std::scoped_lock hold(FaultLock());
    if (operation != fault.operation || path.find(fault.pathPart) == std::string::npos)
        return false;
    if (++matchingCalls != fault.failAtCall)
        return false;
    ++fired;
    errno = fault.error;
    return true;
}

bool ShouldFail(FaultOperation operation, int fd)
{
    return armed.load() && ShouldFail(operation, PathOf(fd));
}

template <typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void ArmFault(const Fault& newFault)
{
    std::scoped_lock hold(FaultLock());
    fault = newFault;
    matchingCalls = 0;
    fired = 0;
    armed = true;
}

void DisarmFaults() { armed = false; }

int FaultsFired()
{
    std::scoped_lock hold(FaultLock());
    return fired;
}

extern "C" {

ssize_t read(int fd, void* buffer, size_t size)
{
    static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    return ShouldFail(FaultOperation::Read, fd) ? -1 : real(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    return ShouldFail(FaultOperation::Write, fd) ? -1 : real(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return ShouldFail(FaultOperation::Read, fd) ? -1 : real(fd, buffer, size, offset);
}

ssize_t recv(int fd, void* buffer, size_t size, int flags)
{
    static auto real = Real<ssize_t (*)(int, void*, size_t, int)>("recv");
    return ShouldFail(FaultOperation::Read, fd) ? -1 : real(fd, buffer, size, flags);
}

ssize_t send(int fd, const void* buffer, size_t size, int flags)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t, int)>("send");
    return ShouldFail(FaultOperation::Write, fd) ? -1 : real(fd, buffer, size, flags);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return ShouldFail(FaultOperation::Write, fd) ? -1 : real(fd, buffer, size, offset);
}

off_t lseek(int fd, off_t offset, int whence) noexcept
{
    static auto real = Real<off_t (*)(int, off_t, int)>("lseek");
    return ShouldFail(FaultOperation::Seek, fd) ? -1 : real(fd, offset, whence);
}

int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    return ShouldFail(FaultOperation::Sync, fd) ? -1 : real(fd);
}

int rename(const char* from, const char* to) noexcept
{
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    return ShouldFail(FaultOperation::Rename, from) ? -1 : real(from, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned int flags) noexcept
{
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return ShouldFail(FaultOperation::Rename, from)
               ? -1
               : real(fromDirectory, from, toDirectory, to, flags);
}

} // extern "C"
