#include "core/poll_schedule.h"

#include <algorithm>
#include <charconv>

#include "core/configuration.h"

static constexpr int kMinutesPerHour = 60;
static constexpr int kHoursPerDay = 24;

// "H:MM" or "HH:MM" as minutes after midnight.
static std::optional<int> ParseTimeOfDay(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    int hours = 0;
    int minutes = 0;
    const char* end = text.data() + text.size();
    if (std::from_chars(text.data(), text.data() + colon, hours).ptr != text.data() + colon ||
        std::from_chars(text.data() + colon + 1, end, minutes).ptr != end)
        return std::nullopt;
    if (hours < 0 || hours >= kHoursPerDay || minutes < 0 || minutes >= kMinutesPerHour)
        return std::nullopt;
    return hours * kMinutesPerHour + minutes;
}

std::optional<std::vector<int>> ParsePollTimes(std::string_view text)
{
    std::vector<int> times;
    constexpr std::string_view kApart = " ,";
    for (;;) {
        const std::size_t start = text.find_first_not_of(kApart);
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find_first_of(kApart), text.size());
        std::optional<int> time = ParseTimeOfDay(text.substr(0, end));
        if (!time)
            return std::nullopt;
        times.push_back(*time);
        text.remove_prefix(end);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

PollSchedule PollScheduleOf(const Configuration& configuration)
{
    PollSchedule schedule;
    schedule.every = std::chrono::minutes(configuration.schedulePollEvery);
    schedule.times = ParsePollTimes(configuration.schedulePollTimes).value_or(std::vector<int>{});
    return schedule;
}

// The first moment after last at which the local clock shows minutes after midnight. mktime
// settles a time that a clock change skips or repeats.
static std::time_t NextTimeOfDay(int minutes, std::time_t last)
{
    std::tm local{};
    ::localtime_r(&last, &local);
    for (int dayAhead = 0;; ++dayAhead) {
        std::tm day = local;
        day.tm_mday += dayAhead;
        day.tm_hour = minutes / kMinutesPerHour;
        day.tm_min = minutes % kMinutesPerHour;
        day.tm_sec = 0;
        day.tm_isdst = -1;
        const std::time_t moment = std::mktime(&day);
        if (moment > last)
            return moment;
    }
}

std::optional<std::time_t> NextScheduledPoll(const PollSchedule& schedule, std::time_t last)
{
    std::optional<std::time_t> next;
    auto consider = [&next](std::time_t moment) {
        if (!next || moment < *next)
            next = moment;
    };
    if (schedule.every.count() > 0)
        consider(last + static_cast<std::time_t>(schedule.every.count()));
    for (int minutes : schedule.times)
        consider(NextTimeOfDay(minutes, last));
    return next;
}
