#pragma once

#include <atomic>

// The flags by which the other threads steer the poll thread. The session layer reads the abort
// flag while it waits, so the flags live here rather than with the poll queue.
[[nodiscard]] std::atomic<bool>& StartRequest();
[[nodiscard]] std::atomic<bool>& AbortFlag();
[[nodiscard]] std::atomic<bool>& TerminateFlag();
