#include "platform/thread.h"

#include <memory>
#include <pthread.h>

static void* RunThreadBody(void* argument)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

bool StartThread(std::function<void()> body, std::size_t stackSize)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stackSize);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, RunThreadBody, owned.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return false;
    owned.release(); // the thread owns it now
    return true;
}
