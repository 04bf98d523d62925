#include "platform/port_lock.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.h"

// Taking over a stale lock races with others doing the same; a few rounds settle it.
static constexpr int kTakeRounds = 3;

std::string PortLockName(std::string_view device)
{
    std::string_view name = device;
    if (device.starts_with("/dev/")) {
        name.remove_prefix(5);
    } else if (std::size_t slash = device.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    std::string lockName = "LCK..";
    for (char c : name)
        lockName += c == '/' ? '_' : c;
    return lockName;
}

// The device behind any symbolic links, so that every name of a port finds the same lock.
static std::string RealDevicePath(const std::string& device)
{
    char* real = ::realpath(device.c_str(), nullptr);
    if (real == nullptr)
        return device;
    std::string path = real;
    std::free(real);
    return path;
}

namespace {
// The owner a lock file names, and which file it was, so that a stale one is removed only when
// it has not been replaced meanwhile.
struct LockFile {
    std::optional<pid_t> owner; // none: the file holds no PID
    dev_t device = 0;
    ino_t inode = 0;
};
} // namespace

// Reads the lock file at path; none when there is no such file (any more).
static std::optional<LockFile> ReadLockFile(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!fd.IsValid() || ::fstat(fd.Get(), &status) != 0)
        return std::nullopt;
    LockFile file{std::nullopt, status.st_dev, status.st_ino};
    char text[64];
    ssize_t got = ::read(fd.Get(), text, sizeof text);
    if (got <= 0)
        return file;
    // Some programs write their name after the PID; only the leading number counts.
    const char* begin = text;
    const char* end = text + got;
    while (begin != end && *begin == ' ')
        ++begin;
    pid_t pid = 0;
    if (std::from_chars(begin, end, pid).ec == std::errc() && pid > 0)
        file.owner = pid;
    return file;
}

static bool IsRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A file in directory holding our PID as the lock convention writes it; empty when it cannot be
// made.
static std::string WriteOwnLockFile(const std::string& directory)
{
    std::string path = directory + "/LTMP.XXXXXX";
    UniqueFd fd(::mkstemp(path.data()));
    if (!fd.IsValid())
        return {};
    char text[16];
    int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    // Other programs read the PID in it, whoever runs them.
    if (::fchmod(fd.Get(), 0644) != 0 ||
        ::write(fd.Get(), text, static_cast<std::size_t>(length)) != static_cast<ssize_t>(length)) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

PortLockResult PortLock::Take(const std::string& device, pid_t& holder)
{
    Release();
    holder = 0;
    path_ = directory_ + "/" + PortLockName(RealDevicePath(device));
    const std::string own = WriteOwnLockFile(directory_);
    if (own.empty())
        return PortLockResult::NoLockDirectory;
    PortLockResult result = PortLockResult::InUse;
    for (int round = 0; round < kTakeRounds; ++round) {
        if (::link(own.c_str(), path_.c_str()) == 0) {
            held_ = true;
            holder = 0;
            result = PortLockResult::Locked;
            break;
        }
        if (errno != EEXIST) {
            result = PortLockResult::NoLockDirectory;
            break;
        }
        std::optional<LockFile> found = ReadLockFile(path_);
        if (!found)
            continue; // released meanwhile
        holder = found->owner.value_or(0);
        if (!found->owner || IsRunning(*found->owner))
            break;
        // The owner has ended without removing it: stale, unless another caller replaced it.
        struct stat status;
        if (::lstat(path_.c_str(), &status) == 0 && status.st_dev == found->device &&
            status.st_ino == found->inode)
            ::unlink(path_.c_str());
    }
    ::unlink(own.c_str());
    return result;
}

void PortLock::Release()
{
    if (!held_)
        return;
    held_ = false;
    // Removed only while it is still ours.
    std::optional<LockFile> found = ReadLockFile(path_);
    if (found && found->owner == ::getpid())
        ::unlink(path_.c_str());
}
