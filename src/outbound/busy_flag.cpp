#include "outbound/busy_flag.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/log.h"
#include "platform/unique_fd.h"

namespace {

constexpr std::time_t kStaleAge = 12 * 60 * 60;

bool CreateExclusively(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.IsValid())
        return false;
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::write(fd.Get(), pid.data(), pid.size()) == static_cast<ssize_t>(pid.size()))
        return true;
    ::unlink(path.c_str());
    errno = EIO;
    return false;
}

bool IsStale(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    if (std::time(nullptr) - status.st_mtime > kStaleAge)
        return true;
    std::ifstream file(path);
    long pid = 0;
    if (!(file >> pid) || pid <= 0)
        return false; // another mailer's flag without a number: respect it until it is old
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

BusyFlag::~BusyFlag() { Release(); }

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : path_(std::exchange(other.path_, {}))
{
}

BusyFlag& BusyFlag::operator=(BusyFlag&& other) noexcept
{
    if (this != &other) {
        Release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

BusyFlag::Result BusyFlag::Take(const std::string& basePath)
{
    Release();
    const std::string path = basePath + ".bsy";
    if (CreateExclusively(path)) {
        path_ = path;
        return Result::Taken;
    }
    if (errno != EEXIST)
        return Result::Failed;
    if (!IsStale(path))
        return Result::HeldByOther;
    WriteLog("Removing stale busy flag %s", path.c_str());
    if (::unlink(path.c_str()) != 0 || !CreateExclusively(path))
        return Result::HeldByOther;
    path_ = path;
    return Result::Taken;
}

void BusyFlag::Release()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}
