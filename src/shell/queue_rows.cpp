#include "shell/queue_rows.h"

#include <cstdio>

#include "core/fixed_text.h"

const char* OrdinalEnding(int count)
{
    if (count >= 10 && count <= 20)
        return "th";
    switch (count % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

std::string PollQueueLine(const PollQueueEntry& entry)
{
    char state[48] = "";
    switch (entry.state) {
    case PollState::Calling:
        std::snprintf(state, sizeof state, "calling, %d%s try)", entry.tries,
                      OrdinalEnding(entry.tries));
        break;
    case PollState::Pending:
        std::snprintf(state, sizeof state, "pending, %d %s)", entry.tries,
                      entry.tries == 1 ? "try" : "tries");
        break;
    }
    return std::string(FieldText(entry.address)) + " (" + state;
}

std::vector<std::string> PollQueueLines(const PollQueueList& queue)
{
    std::vector<std::string> lines;
    for (PollQueueEntry* entry = queue.First(); entry != nullptr; entry = queue.Next(entry))
        lines.push_back(PollQueueLine(*entry));
    return lines;
}
