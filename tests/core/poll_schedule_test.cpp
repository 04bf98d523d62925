#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/poll_schedule.h"

using namespace std::chrono_literals;

namespace {

// The local clock of Berlin, whose summer time starts on 31 March 2024 (02:00 becomes 03:00) and
// ends on 27 October 2024 (03:00 becomes 02:00 again).
class BerlinClock {
public:
    BerlinClock()
    {
        if (const char* tz = std::getenv("TZ"))
            previous_ = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    ~BerlinClock()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    BerlinClock(const BerlinClock&) = delete;
    BerlinClock& operator=(const BerlinClock&) = delete;

private:
    std::optional<std::string> previous_;
};

// "YYYY-MM-DD HH:MM" on the local clock; the first of two equal readings when the clock goes back.
std::time_t Local(const char* text)
{
    std::tm local{};
    ::strptime(text, "%Y-%m-%d %H:%M", &local);
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string LocalText(std::time_t moment)
{
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local);
    return text;
}

} // namespace

TEST(PollScheduleTest, ParsesTimesOfDay)
{
    struct Case {
        const char* text;
        std::optional<std::vector<int>> times;
    };
    const Case cases[] = {
        {"", std::vector<int>{}},
        {"  ", std::vector<int>{}},
        {"07:00", std::vector<int>{420}},
        {"19:30, 7:05 19:30", std::vector<int>{425, 1170}},
        {"00:00,23:59", std::vector<int>{0, 1439}},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12:5", std::nullopt},
        {"123:00", std::nullopt},
        {"7", std::nullopt},
        {"07:00 noon", std::nullopt},
        {"-1:30", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePollTimes(c.text), c.times) << c.text;
}

TEST(PollScheduleTest, NextPoll)
{
    BerlinClock clock;
    struct Case {
        const char* name;
        int everyMinutes;
        const char* times;
        const char* last;
        const char* next; // empty: none
    };
    const Case cases[] = {
        {"nothing set", 0, "", "2024-05-01 10:00", ""},
        {"interval only", 90, "", "2024-05-01 10:00", "2024-05-01 11:30 CEST"},
        {"a time later today", 0, "07:00 19:30", "2024-05-01 10:00", "2024-05-01 19:30 CEST"},
        {"the first time tomorrow", 0, "07:00 19:30", "2024-05-01 19:30", "2024-05-02 07:00 CEST"},
        {"the time before the interval ends", 120, "11:00", "2024-05-01 10:00",
         "2024-05-01 11:00 CEST"},
        {"the interval before the time", 30, "11:00", "2024-05-01 10:00", "2024-05-01 10:30 CEST"},
        {"over the new year", 0, "06:00", "2024-12-31 23:00", "2025-01-01 06:00 CET"},
        // 02:30 does not exist that night: the clock shows 03:30 an hour after 01:30.
        {"a time the spring change skips", 0, "02:30", "2024-03-31 01:00", "2024-03-31 03:30 CEST"},
        {"a day across the spring change", 0, "07:00", "2024-03-30 07:00", "2024-03-31 07:00 CEST"},
        {"an interval across the autumn change", 60, "", "2024-10-27 02:30",
         "2024-10-27 02:30 CET"},
        {"a day across the autumn change", 0, "07:00", "2024-10-26 07:00", "2024-10-27 07:00 CET"},
    };
    for (const Case& c : cases) {
        PollSchedule schedule;
        schedule.every = std::chrono::minutes(c.everyMinutes);
        schedule.times = ParsePollTimes(c.times).value();
        std::optional<std::time_t> next = NextScheduledPoll(schedule, Local(c.last));
        EXPECT_EQ(next ? LocalText(*next) : std::string(), c.next) << c.name;
    }
}

TEST(PollScheduleTest, ComesFromTheSettings)
{
    Configuration configuration{};
    configuration.schedulePollEvery = 45;
    configuration.schedulePollTimes = "19:30 07:00";
    PollSchedule schedule = PollScheduleOf(configuration);
    EXPECT_EQ(schedule.every, 45min);
    EXPECT_EQ(schedule.times, (std::vector<int>{420, 1170}));
    configuration.schedulePollEvery = 0;
    configuration.schedulePollTimes = "soon";
    EXPECT_TRUE(PollScheduleOf(configuration).IsEmpty());
}
