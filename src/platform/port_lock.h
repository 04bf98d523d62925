#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

inline constexpr const char* kPortLockDirectory = "/run/lock";

// What taking a port's lock came to.
enum class PortLockResult {
    Locked,          // the lock file is ours until Release()
    InUse,           // another process holds the port
    NoLockDirectory, // no lock file can be made there: nothing but exclusive mode keeps others off
};

// The UUCP lock of a serial port as Debian's programs keep it: the file LCK..<name> in the lock
// directory, holding the owner's PID as ten right-aligned digits and a newline. It is made whole
// under a name of its own and linked into place, so no other program ever reads half of it. A lock
// whose process has ended is taken over; any other is left alone.
class PortLock {
public:
    explicit PortLock(std::string directory = kPortLockDirectory)
        : directory_(std::move(directory))
    {
    }
    ~PortLock() { Release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Locks the device that device leads to. On InUse, holder is the PID in the lock file (0 when
    // it holds none).
    [[nodiscard]] PortLockResult Take(const std::string& device, pid_t& holder);
    // Removes our lock file, if we hold one.
    void Release();
    // The lock file of the last Take.
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string directory_;
    std::string path_;
    bool held_ = false;
};

// The lock file's name for a device path: "LCK.." and the path after /dev/ with "_" for each "/"
// (LCK..ttyS0, LCK..pts_3); outside /dev, the last part of the path.
[[nodiscard]] std::string PortLockName(std::string_view device);
