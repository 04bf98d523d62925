#include "poll/poll_run_counts.h"

#include <cstddef>

#include "address/net_address.h"

namespace {

std::string Counted(int count, const char* noun, const char* verb)
{
    return std::to_string(count) + " " + noun + (count == 1 ? " " : "s ") + verb;
}

// A node as users write it, without the queues' ".0".
std::string Shown(const std::string& system)
{
    NetAddress address;
    if (!ParseNetAddress(system, address) || address.point != 0)
        return system;
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
           std::to_string(address.node);
}

// "a", "a and b", "a, b and c".
std::string ListedSystems(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += Shown(items[i]);
    }
    return text;
}

} // namespace

std::string PollRunSummary(const PollRunCounts& counts)
{
    std::string done;
    auto add = [&done](int count, const char* noun, const char* verb) {
        if (count > 0)
            done += (done.empty() ? "" : ", ") + Counted(count, noun, verb);
    };
    add(counts.messagesSent, "message", "sent");
    add(counts.attachesSent, "file", "sent");
    add(counts.filesReceived, "file", "received");
    if (counts.systems.empty())
        return done.empty() ? "no system answered" : done;
    return (done.empty() ? "nothing sent or received" : done) + " from " +
           ListedSystems(counts.systems);
}
