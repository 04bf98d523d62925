#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/thread.h"
#include "platform/unique_fd.h"

// Starts writing a range of fd to the disk without waiting for it to get there. Only a hint: a
// failure leaves the pages for a later flush.
void StartWriteBackOf(int fd, std::int64_t from, std::int64_t length);

// Starts the write-back of a file's ranges on a thread of its own. Starting it blocks while the
// disk's queue is full, and a file arriving from the network must not wait for that; the flush
// that keeps the promise stays with the owner.
class BackgroundWriteBack {
public:
    // Works on a duplicate of fd, so the owner may close its own at any time.
    explicit BackgroundWriteBack(int fd);
    // Waits until every range asked for is on its way.
    ~BackgroundWriteBack();
    BackgroundWriteBack(const BackgroundWriteBack&) = delete;
    BackgroundWriteBack& operator=(const BackgroundWriteBack&) = delete;

    void Start(std::int64_t from, std::int64_t length);

private:
    void Run();

    UniqueFd fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::int64_t, std::int64_t>> ranges_; // from, length
    bool ending_ = false;
    std::optional<WorkerThread> thread_; // none: ranges are started on the caller's thread
};
