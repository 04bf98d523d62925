#pragma once

#include <memory>

#include "platform/single_instance.h"
#include "platform/working_directory_lock.h"

inline constexpr const char* kMainWindowClass = "Osgrave Tidewell/2";

enum class StartupOutcome { Continue, AlreadyRunning };

// The markers of this copy, held for as long as the program runs.
struct StartupLocks {
    std::unique_ptr<SingleInstanceLock> instance;
    std::unique_ptr<WorkingDirectoryLock> directory;
};

// The start-up steps before any window exists, in their order: the settings, the sound system,
// then the tests for a running copy of this user and for another program of ours (twpoll) in the
// working directory. On Continue, locks holds this copy's markers.
[[nodiscard]] StartupOutcome PrepareStartup(StartupLocks& locks);
