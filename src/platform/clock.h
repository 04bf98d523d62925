#pragma once

#include <ctime>

[[nodiscard]] std::time_t CurrentTime();
[[nodiscard]] std::tm LocalTime(std::time_t time);
void SleepMilliseconds(unsigned milliseconds);

// The English month and weekday names dates are written with, indexed by tm_mon and tm_wday.
inline constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The time of day to the hundredth of a second, as the status page samples it.
struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};
[[nodiscard]] TimeOfDay CurrentTimeOfDay();
