#include "platform/thread.h"

#include <utility>

namespace {

struct ThreadStart {
    std::function<void()> body;
    std::shared_ptr<std::atomic<bool>> ended;
};

void* RunThreadBody(void* argument)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    start->body();
    start->ended->store(true);
    return nullptr;
}

} // namespace

std::optional<WorkerThread> WorkerThread::Start(std::function<void()> body, std::size_t stackSize)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return std::nullopt;
    pthread_attr_setstacksize(&attributes, stackSize);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), ended});
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, RunThreadBody, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return std::nullopt;
    (void)start.release(); // the thread owns it now
    return WorkerThread(thread, std::move(ended));
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_)
    , ended_(std::move(other.ended_))
{
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        Join();
        thread_ = other.thread_;
        ended_ = std::move(other.ended_);
    }
    return *this;
}

void WorkerThread::Join()
{
    if (!ended_)
        return;
    pthread_join(thread_, nullptr);
    ended_.reset();
}
