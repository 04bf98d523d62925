#pragma once

#include <memory>

#include "platform/single_instance.h"

inline constexpr const char* kMainWindowClass = "Osgrave Tidewell/2";

enum class StartupOutcome { Continue, AlreadyRunning };

// The start-up steps before any window exists, in their order: the settings, the sound system,
// then the test for a running copy. On Continue, instanceLock holds this copy's marker for as long
// as the program runs.
[[nodiscard]] StartupOutcome PrepareStartup(std::unique_ptr<SingleInstanceLock>& instanceLock);
