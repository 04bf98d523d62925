#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

struct Configuration;

// When the open program polls its bosses on its own: every so often, counted from the last poll
// (or the start), and at times of the local day.
struct PollSchedule {
    std::chrono::seconds every{0}; // zero: no interval
    std::vector<int> times;        // minutes after local midnight

    [[nodiscard]] bool IsEmpty() const { return every.count() <= 0 && times.empty(); }
    bool operator==(const PollSchedule&) const = default;
};

// "HH:MM" times apart by blanks or commas, sorted; nothing when any part is not a time of day.
[[nodiscard]] std::optional<std::vector<int>> ParsePollTimes(std::string_view text);
// The schedule of schedulePollEvery and schedulePollTimes (times that do not parse poll nothing).
[[nodiscard]] PollSchedule PollScheduleOf(const Configuration& configuration);
// The moment of the first poll after a poll (or the start) at last. Nothing when the schedule is
// empty.
[[nodiscard]] std::optional<std::time_t> NextScheduledPoll(const PollSchedule& schedule,
                                                           std::time_t last);
