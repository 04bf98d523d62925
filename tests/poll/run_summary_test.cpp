#include <gtest/gtest.h>

#include "poll/poll_run_counts.h"

namespace {

struct SummaryCase {
    const char* name;
    PollRunCounts counts;
    const char* summary;
};

PollRunCounts Counts(int messages, int attaches, int received, std::vector<std::string> systems)
{
    PollRunCounts counts;
    counts.messagesSent = messages;
    counts.attachesSent = attaches;
    counts.filesReceived = received;
    counts.systems = std::move(systems);
    return counts;
}

TEST(PollRunSummaryTest, SaysWhatWasSentAndReceivedAndFromWhom)
{
    const SummaryCase cases[] = {
        {"as the issue writes it", Counts(3, 0, 1, {"2:280/1"}),
         "3 messages sent, 1 file received from 2:280/1"},
        {"singular", Counts(1, 1, 0, {"2:280/1"}), "1 message sent, 1 file sent from 2:280/1"},
        {"plural", Counts(0, 2, 5, {"2:280/1"}), "2 files sent, 5 files received from 2:280/1"},
        {"answered, nothing moved", Counts(0, 0, 0, {"2:280/1"}),
         "nothing sent or received from 2:280/1"},
        {"nobody answered", Counts(0, 0, 0, {}), "no system answered"},
        {"two systems", Counts(2, 0, 0, {"2:280/1", "2:280/2"}),
         "2 messages sent from 2:280/1 and 2:280/2"},
        {"three systems, as the queue writes them",
         Counts(0, 0, 3, {"2:280/1.0", "2:280/2.7", "1:2/3"}),
         "3 files received from 2:280/1, 2:280/2.7 and 1:2/3"},
    };
    for (const SummaryCase& row : cases)
        EXPECT_EQ(PollRunSummary(row.counts), row.summary) << row.name;
}

} // namespace
