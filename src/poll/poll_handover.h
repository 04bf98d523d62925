#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a poll is asked to call, as twpoll's arguments say it.
struct PollRequest {
    enum class Kind { AllBosses, AllMail, Systems };
    Kind kind = Kind::AllBosses;
    std::vector<std::string> addresses; // for Systems, as FormatNetAddress writes them

    bool operator==(const PollRequest&) const = default;
};

// The socket in the working directory on which the desktop program takes poll requests while it
// holds the directory.
inline constexpr const char* kPollSocketName = "tw.sock";

// One request line: "poll bosses", "poll mail" or "poll ADDRESS...", ended by a line feed.
[[nodiscard]] std::string FormatPollRequest(const PollRequest& request);
// The request of one line (with or without its line feed); nothing for any other text.
[[nodiscard]] std::optional<PollRequest> ParsePollRequest(std::string_view line);

// Queues what the request names and requests a run.
void QueuePollRequest(const PollRequest& request);

enum class HandOver { Accepted, NobodyListens, Refused };
// Gives the request to the desktop program listening in the working directory.
[[nodiscard]] HandOver HandPollOver(const PollRequest& request);
// The desktop program's answers.
inline constexpr std::string_view kPollAccepted = "queued\n";
inline constexpr std::string_view kPollRefused = "refused\n";
