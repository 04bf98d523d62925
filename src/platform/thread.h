#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <pthread.h>

// Worker stacks: our workers format text with snprintf into 1 KB buffers and keep transfer
// buffers of 8 KB on the stack, so 256 KB leaves ample room while staying far below the default
// 8 MB per thread.
inline constexpr std::size_t kWorkerStackSize = 256 * 1024;

// A worker thread that its owner joins. Move-only; destroying one that was not joined waits for
// its body to return, so an owner must first make the body end.
class WorkerThread {
public:
    // Starts body on a new thread with the given stack size; none when it cannot be created.
    [[nodiscard]] static std::optional<WorkerThread>
    Start(std::function<void()> body, std::size_t stackSize = kWorkerStackSize);
    ~WorkerThread() { Join(); }
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // True once the body has returned; joining then does not wait.
    [[nodiscard]] bool HasEnded() const { return !ended_ || ended_->load(); }
    // Waits for the body to return; nothing when already joined.
    void Join();

private:
    WorkerThread(pthread_t thread, std::shared_ptr<std::atomic<bool>> ended)
        : thread_(thread)
        , ended_(std::move(ended))
    {
    }

    pthread_t thread_{};
    std::shared_ptr<std::atomic<bool>> ended_; // null once joined or moved from
};
