#pragma once

#include <ctime>

[[nodiscard]] std::time_t CurrentTime();
[[nodiscard]] std::tm LocalTime(std::time_t time);
void SleepMilliseconds(unsigned milliseconds);
