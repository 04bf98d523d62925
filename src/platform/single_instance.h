#pragma once

#include <string>

#include "platform/unique_fd.h"

// The per-user marker of a running copy, keyed by a name: an exclusive lock on a file in the
// user's runtime directory, released by the system when the process ends however it ends.
class SingleInstanceLock {
public:
    // Takes the lock for name. Fails (IsHeld() false) when another process of this user holds it.
    explicit SingleInstanceLock(const std::string& name);
    [[nodiscard]] bool IsHeld() const { return fd_.IsValid(); }

private:
    UniqueFd fd_;
};

// Directory for the user's lock files: $XDG_RUNTIME_DIR, else /tmp/tidewell-<uid> (mode 0700).
[[nodiscard]] std::string UserRuntimeDirectory();
