#pragma once

#include "platform/unique_fd.h"

// The marker of a program of ours (the desktop program or twpoll) working in the current directory,
// whose files (TW.INI, the log, the queues' files) must have one user at a time. An exclusive lock
// on the directory itself: every path to it finds the same lock, whoever runs the program from
// wherever (a crontab has no session's runtime directory). Released by the system when the process
// ends however it ends.
class WorkingDirectoryLock {
public:
    // Locks the current directory.
    WorkingDirectoryLock();
    // True when another process holds the lock. A file system that cannot lock the directory
    // leaves it unlocked and not in use.
    [[nodiscard]] bool IsInUse() const { return inUse_; }

private:
    UniqueFd fd_;
    bool inUse_ = false;
};
