#include "platform/background_write_back.h"

#include <fcntl.h>
#include <unistd.h>

void StartWriteBackOf(int fd, std::int64_t from, std::int64_t length)
{
    (void)::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
}

BackgroundWriteBack::BackgroundWriteBack(int fd)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0))
{
    if (fd_.IsValid())
        thread_ = WorkerThread::Start([this] { Run(); });
}

BackgroundWriteBack::~BackgroundWriteBack()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.reset();
}

void BackgroundWriteBack::Start(std::int64_t from, std::int64_t length)
{
    if (!thread_) {
        if (fd_.IsValid())
            StartWriteBackOf(fd_.Get(), from, length);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ranges_.emplace_back(from, length);
    }
    wake_.notify_one();
}

void BackgroundWriteBack::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !ranges_.empty(); });
        if (ranges_.empty())
            return;
        auto [from, length] = ranges_.front();
        ranges_.pop_front();
        lock.unlock();
        StartWriteBackOf(fd_.Get(), from, length);
        lock.lock();
    }
}
