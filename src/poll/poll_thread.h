#pragma once

#include <chrono>

#include "poll/poll_run_counts.h"
#include "session/call_driver.h"

// How long the poll thread's pauses last. The idle loop looks at the start request once a tick;
// the pause between calls is modemRetryDelay ticks, looking at the abort flag before each.
// Tests and tools may shorten the tick.
struct PollTiming {
    std::chrono::milliseconds tick{1000};
};

// Starts the poll thread, which lives until the terminate flag is found; every call gets
// callOptions (the desktop program adds its EMSI info window there). Shows
// "The thread could not be created (openPollThread)" when it cannot be started. Main thread.
void openPollThread(PollTiming timing = {}, CallOptions callOptions = {});

// For the program's end: the poll thread is asked to end (terminate flag and start request), a
// call in progress is stopped and its line hung up at once, and no further call begins. Returns
// without waiting. Main thread.
void ClosePollThread();
// True once the poll thread has ended, or when none was started.
[[nodiscard]] bool HasPollThreadEnded();
// Waits for the poll thread to end; call after ClosePollThread. Main thread.
void JoinPollThread();

// How a run ended.
enum class RunEnd { Finished, Stopped, Failed };

// The box at a finished run's end: "Polling is finished" alone, or followed by what the run did
// (the desktop shows it in the status bar and a notification, not in a box).
enum class FinishedBox { Plain, WithSummary };

// One run over the poll queue, from a start request to one of its three ends, with its sound, log
// line and box; counts tells what it did. Runs on the poll thread; exposed for the headless poller.
RunEnd RunPolling(const PollTiming& timing, const CallOptions& callOptions, PollRunCounts& counts,
                  FinishedBox box = FinishedBox::Plain);
RunEnd RunPolling(const PollTiming& timing, const CallOptions& callOptions = {});

// The poll thread's body: idle, runs, and the end on the terminate flag.
void PollThreadMain(const PollTiming& timing, const CallOptions& callOptions = {});
