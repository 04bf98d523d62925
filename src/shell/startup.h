#pragma once

#include <memory>
#include <string>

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
// working directory. On Continue, locks holds this copy's markers. The warning about settings not
// entered is not shown here but given in settingsWarning (empty when there is none): the start
// goes on without waiting for anyone to read it.
[[nodiscard]] StartupOutcome PrepareStartup(StartupLocks& locks, std::string& settingsWarning);

class QWidget;
// Shows the warning beside window in a box that blocks nothing: an automatic poll goes ahead
// while nobody is there to close it.
void ShowStartupWarning(QWidget* window, const std::string& text);
