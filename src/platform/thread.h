#pragma once

#include <cstddef>
#include <functional>

// Worker stacks: the original sizes were for a much smaller runtime. Our workers format text with
// snprintf into 1 KB buffers and keep transfer buffers of 8 KB on the stack, so 256 KB leaves ample
// room while staying far below the default 8 MB per thread.
inline constexpr std::size_t kWorkerStackSize = 256 * 1024;

// Starts body on a new detached thread with the given stack size; false when it cannot be created.
[[nodiscard]] bool StartThread(std::function<void()> body,
                               std::size_t stackSize = kWorkerStackSize);
