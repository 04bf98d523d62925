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

TimeOfDay CurrentTimeOfDay()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::tm local = LocalTime(system_clock::to_time_t(now));
    auto hundredths = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths)};
}
