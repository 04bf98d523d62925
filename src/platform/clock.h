#pragma once

#include <ctime>

[[nodiscard]] std::time_t CurrentTime();
[[nodiscard]] std::tm LocalTime(std::time_t time);
void SleepMilliseconds(unsigned milliseconds);

// The time of day to the hundredth of a second, as the status page samples it.
struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};
[[nodiscard]] TimeOfDay CurrentTimeOfDay();
