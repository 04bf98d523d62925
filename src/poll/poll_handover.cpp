#include "poll/poll_handover.h"

#include <chrono>

#include "address/net_address.h"
#include "platform/local_socket.h"
#include "poll/poll_queue.h"

// The desktop program answers from its message loop, which a dialog may keep busy for a moment.
static constexpr std::chrono::seconds kAnswerLimit{10};

static constexpr std::string_view kPollWord = "poll";
static constexpr std::string_view kBossesWord = "bosses";
static constexpr std::string_view kMailWord = "mail";

std::string FormatPollRequest(const PollRequest& request)
{
    std::string line(kPollWord);
    switch (request.kind) {
    case PollRequest::Kind::AllBosses: line += " " + std::string(kBossesWord); break;
    case PollRequest::Kind::AllMail: line += " " + std::string(kMailWord); break;
    case PollRequest::Kind::Systems:
        for (const std::string& address : request.addresses)
            line += " " + address;
        break;
    }
    return line + "\n";
}

static std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    for (;;) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return words;
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find(' '), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

std::optional<PollRequest> ParsePollRequest(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    std::vector<std::string_view> words = Words(line);
    if (words.size() < 2 || words[0] != kPollWord)
        return std::nullopt;
    PollRequest request;
    if (words.size() == 2 && words[1] == kBossesWord)
        return request;
    if (words.size() == 2 && words[1] == kMailWord) {
        request.kind = PollRequest::Kind::AllMail;
        return request;
    }
    request.kind = PollRequest::Kind::Systems;
    for (std::size_t i = 1; i < words.size(); ++i) {
        NetAddress address;
        if (!ParseUserAddress(words[i], address))
            return std::nullopt;
        request.addresses.push_back(FormatNetAddress(address));
    }
    return request;
}

void QueuePollRequest(const PollRequest& request)
{
    switch (request.kind) {
    case PollRequest::Kind::AllBosses: QueueAllBosses(); break;
    case PollRequest::Kind::AllMail: QueueAllMail(); break;
    case PollRequest::Kind::Systems:
        for (const std::string& address : request.addresses)
            AddToPollQueue(address);
        break;
    }
    ContinuePolling();
}

HandOver HandPollOver(const PollRequest& request)
{
    std::optional<std::string> reply =
        AskLocalSocket(kPollSocketName, FormatPollRequest(request), kAnswerLimit);
    if (!reply)
        return HandOver::NobodyListens;
    return *reply == kPollAccepted ? HandOver::Accepted : HandOver::Refused;
}
