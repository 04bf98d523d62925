#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/port_lock.h"
#include "scratch_dir.h"

static std::string LockText(pid_t pid)
{
    return std::string(10 - std::to_string(pid).size(), ' ') + std::to_string(pid) + "\n";
}

// The PID of a process that has ended.
static pid_t EndedProcess()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

static std::size_t FileCount(const std::string& directory)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

TEST(PortLock, NamesFollowTheUucpConvention)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyS0", "LCK..ttyS0"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-modem", "LCK..serial_by-id_usb-modem"},
        {"/home/jane/modem", "LCK..modem"},
    };
    for (const auto& [device, name] : cases)
        EXPECT_EQ(PortLockName(device), name) << device;
}

TEST(PortLock, FreePortIsLockedWithOurPidUntilReleased)
{
    ScratchDir locks;
    WriteWholeFile(locks.File("ttyS9"), "");
    PortLock lock(locks.Path());
    pid_t holder = -1;
    ASSERT_EQ(lock.Take(locks.File("ttyS9"), holder), PortLockResult::Locked);
    EXPECT_EQ(lock.Path(), locks.File("LCK..ttyS9"));
    EXPECT_EQ(ReadWholeFile(lock.Path()), LockText(::getpid()));
    EXPECT_EQ(FileCount(locks.Path()), 2u); // nothing left of making it

    // A second caller, in this process or another, finds the port in use and who has it.
    PortLock second(locks.Path());
    EXPECT_EQ(second.Take(locks.File("ttyS9"), holder), PortLockResult::InUse);
    EXPECT_EQ(holder, ::getpid());
    second.Release();
    EXPECT_EQ(ReadWholeFile(lock.Path()), LockText(::getpid()));

    lock.Release();
    EXPECT_FALSE(std::filesystem::exists(locks.File("LCK..ttyS9")));
}

TEST(PortLock, LockFilesOfOthers)
{
    const pid_t parent = ::getppid();
    const pid_t ended = EndedProcess();
    struct Case {
        const char* what;
        std::string content;
        PortLockResult want;
        pid_t holder;
    };
    const Case cases[] = {
        {"a running process", LockText(parent), PortLockResult::InUse, parent},
        {"another program's form", std::to_string(parent) + " minicom root\n",
         PortLockResult::InUse, parent},
        {"no PID", "locked\n", PortLockResult::InUse, 0},
        {"empty", "", PortLockResult::InUse, 0},
        {"an ended process", LockText(ended), PortLockResult::Locked, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir locks;
        WriteWholeFile(locks.File("LCK..ttyS9"), c.content);
        PortLock lock(locks.Path());
        pid_t holder = -1;
        EXPECT_EQ(lock.Take("/dev/ttyS9", holder), c.want);
        EXPECT_EQ(holder, c.holder);
        // Only a stale lock is replaced; every other stays as it was, ours too once released.
        const std::string want =
            c.want == PortLockResult::Locked ? LockText(::getpid()) : c.content;
        EXPECT_EQ(ReadWholeFile(locks.File("LCK..ttyS9")), want);
        EXPECT_EQ(FileCount(locks.Path()), 1u);
    }
}

TEST(PortLock, LinksLeadToTheDeviceLockAndReleaseKeepsALockNoLongerOurs)
{
    ScratchDir locks;
    WriteWholeFile(locks.File("ttyS9"), "");
    std::filesystem::create_symlink(locks.File("ttyS9"), locks.File("modem"));
    PortLock lock(locks.Path());
    pid_t holder = 0;
    ASSERT_EQ(lock.Take(locks.File("modem"), holder), PortLockResult::Locked);
    EXPECT_EQ(lock.Path(), locks.File("LCK..ttyS9"));
    WriteWholeFile(lock.Path(), LockText(::getppid()));
    lock.Release();
    EXPECT_EQ(ReadWholeFile(locks.File("LCK..ttyS9")), LockText(::getppid()));
}

TEST(PortLock, UnwritableDirectoryIsReported)
{
    PortLock lock("/nonexistent/lock");
    pid_t holder = 0;
    EXPECT_EQ(lock.Take("/dev/ttyS9", holder), PortLockResult::NoLockDirectory);
}
