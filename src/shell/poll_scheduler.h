#pragma once

#include <ctime>
#include <functional>
#include <optional>

#include <QTimer>

#include "core/poll_schedule.h"

// Starts the scheduled polls of the open program: poll runs whenever the schedule says.
class PollScheduler : public QObject {
public:
    explicit PollScheduler(std::function<void()> poll);

    // The schedule from now on, its interval counted from now; an empty one ends the polls.
    void SetSchedule(const PollSchedule& schedule);
    [[nodiscard]] const PollSchedule& Schedule() const { return schedule_; }

private:
    void Arm();
    void Fire();

    std::function<void()> poll_;
    PollSchedule schedule_;
    std::optional<std::time_t> next_;
    QTimer timer_;
};
