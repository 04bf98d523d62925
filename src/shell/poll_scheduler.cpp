#include "shell/poll_scheduler.h"

#include <algorithm>

#include "core/log.h"

// The timer looks again at least this often, so that a suspend or a changed clock delays a poll
// by no more.
static constexpr std::time_t kLongestWaitSeconds = 60;

PollScheduler::PollScheduler(std::function<void()> poll)
    : poll_(std::move(poll))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PollScheduler::Fire);
}

void PollScheduler::SetSchedule(const PollSchedule& schedule)
{
    schedule_ = schedule;
    next_ = NextScheduledPoll(schedule_, std::time(nullptr));
    Arm();
}

void PollScheduler::Arm()
{
    if (!next_) {
        timer_.stop();
        return;
    }
    const std::time_t wait =
        std::clamp<std::time_t>(*next_ - std::time(nullptr), 0, kLongestWaitSeconds);
    timer_.start(static_cast<int>(wait * 1000));
}

void PollScheduler::Fire()
{
    const std::time_t now = std::time(nullptr);
    if (next_ && now >= *next_) {
        WriteLog("Scheduled poll of all bosses");
        next_ = NextScheduledPoll(schedule_, now);
        poll_();
    }
    Arm();
}
