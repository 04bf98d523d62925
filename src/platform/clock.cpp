#include "platform/clock.h"

#include <chrono>
#include <thread>

std::time_t CurrentTime() { return std::time(nullptr); }

std::tm LocalTime(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

void SleepMilliseconds(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
