#pragma once

#include <string>
#include <vector>

#include "poll/poll_queue.h"

// "st", "nd", "rd" or "th" for a count: "th" for 10 to 20, otherwise by the last decimal digit.
[[nodiscard]] const char* OrdinalEnding(int count);

// The line of the poll-queue page for one entry, "2:280/1.0 (calling, 2nd try)".
[[nodiscard]] std::string PollQueueLine(const PollQueueEntry& entry);
// The lines of every entry in queue order. The caller holds the lock of the queue.
[[nodiscard]] std::vector<std::string> PollQueueLines(const PollQueueList& queue);
