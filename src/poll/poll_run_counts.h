#pragma once

#include <string>
#include <vector>

// What a run did besides how it ended.
struct PollRunCounts {
    int reached = 0;                  // systems taken off the queue because a call reached them
    int dropped = 0;                  // systems removed from the queue after their last try
    int filesSent = 0;                // packets, request lists and attached files sent whole
    bool mailReceived = false;        // a call stored a mail packet or bundle in dirIncoming
    int messagesSent = 0;             // stored messages whose mail left (settled as sent)
    int attachesSent = 0;             // attached files sent whole
    int filesReceived = 0;            // files a call stored in dirIncoming
    std::vector<std::string> systems; // the called systems that answered, in call order

    bool operator==(const PollRunCounts&) const = default;
};

// One line for the user on what the run did: "3 messages sent, 1 file received from 2:280/1".
[[nodiscard]] std::string PollRunSummary(const PollRunCounts& counts);
