#include "session/binkp/tcp_link.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "session/binkp/host_lookup.h"

namespace binkp {

namespace {

constexpr std::string_view kPrefix = "binkp:";
constexpr std::string_view kTlsPrefix = "binkps:";
constexpr std::chrono::milliseconds kAbortCheck(200);
// RFC 8305's connection attempt delay, and how long one address may take to answer.
constexpr std::chrono::milliseconds kAttemptDelay(250);
constexpr std::chrono::seconds kAttemptLimit(10);

using Clock = std::chrono::steady_clock;

// The name service has no time limit of its own: it runs on a thread we stop waiting for when
// the limit has passed (the thread ends on its own when the resolver gives up).
bool Resolve(const InternetAddress& address, Clock::time_point deadline,
             const std::atomic<bool>& abortFlag, HostLookup& result)
{
    auto promise = std::make_shared<std::promise<HostLookup>>();
    std::future<HostLookup> future = promise->get_future();
    std::thread([promise, address] {
        promise->set_value(LookUpHost(address.host, address.port));
    }).detach();
    while (future.wait_for(kAbortCheck) != std::future_status::ready) {
        if (abortFlag.load() || Clock::now() >= deadline)
            return false;
    }
    result = future.get();
    return true;
}

void LogLookup(const InternetAddress& address, const HostLookup& lookup)
{
    if (IsNumericAddress(address.host))
        return;
    std::string found;
    for (const Endpoint& endpoint : lookup.endpoints)
        found += (found.empty() ? "" : ", ") + endpoint.Text();
    WriteLog("Looked up %s%s: %s", address.host.c_str(),
             lookup.fromSrv ? " by its binkp SRV record" : "", found.c_str());
}

struct Attempt {
    UniqueFd socket;
    const Endpoint* endpoint = nullptr;
    Clock::time_point giveUp;
};

// The attempts under way and what became of those that ended.
class Race {
public:
    Race(const std::vector<Endpoint>& endpoints, Clock::time_point deadline)
        : endpoints_(endpoints)
        , deadline_(deadline)
    {
    }

    ConnectResult Run(const std::atomic<bool>& abortFlag, UniqueFd& socket, std::string& failure);

private:
    void StartNext(Clock::time_point now);
    [[nodiscard]] int WaitMilliseconds(Clock::time_point now) const;
    [[nodiscard]] bool Finish(std::size_t index, UniqueFd& socket);
    void Fail(std::size_t index, const char* why);
    [[nodiscard]] std::string Failures() const;

    const std::vector<Endpoint>& endpoints_;
    const Clock::time_point deadline_;
    std::size_t next_ = 0;
    Clock::time_point nextStart_;
    std::vector<Attempt> running_;
    std::vector<std::pair<const Endpoint*, std::string>> failures_; // and why
};

ConnectResult Race::Run(const std::atomic<bool>& abortFlag, UniqueFd& socket, std::string& failure)
{
    for (;;) {
        if (abortFlag.load()) {
            failure = "stopped";
            return ConnectResult::Aborted;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline_) {
            failure = failures_.empty() ? "no answer" : "no answer; " + Failures();
            return ConnectResult::TimedOut;
        }
        if (next_ < endpoints_.size() && (running_.empty() || now >= nextStart_)) {
            StartNext(now);
            continue;
        }
        if (running_.empty())
            break;
        for (std::size_t i = running_.size(); i-- > 0;) {
            if (now >= running_[i].giveUp)
                Fail(i, "no answer");
        }
        std::vector<pollfd> waits;
        for (const Attempt& attempt : running_)
            waits.push_back({attempt.socket.Get(), POLLOUT, 0});
        if (::poll(waits.data(), waits.size(), WaitMilliseconds(now)) < 0 && errno != EINTR) {
            failure = std::strerror(errno);
            return ConnectResult::Refused;
        }
        for (std::size_t i = waits.size(); i-- > 0;) {
            if (waits[i].revents != 0 && Finish(i, socket))
                return ConnectResult::Connected;
        }
    }
    failure = Failures();
    return ConnectResult::Refused;
}

void Race::StartNext(Clock::time_point now)
{
    const Endpoint& endpoint = endpoints_[next_++];
    nextStart_ = now + kAttemptDelay;
    UniqueFd fd(::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         IPPROTO_TCP));
    if (!fd.IsValid() || (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&endpoint.address),
                                    endpoint.size) != 0 &&
                          errno != EINPROGRESS)) {
        failures_.emplace_back(&endpoint, std::strerror(errno));
        nextStart_ = now;
        return;
    }
    running_.push_back({std::move(fd), &endpoint, std::min(deadline_, now + kAttemptLimit)});
}

int Race::WaitMilliseconds(Clock::time_point now) const
{
    Clock::time_point until = std::min(deadline_, now + kAbortCheck);
    if (next_ < endpoints_.size())
        until = std::min(until, nextStart_);
    for (const Attempt& attempt : running_)
        until = std::min(until, attempt.giveUp);
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

// The attempt at index has an answer: the winning socket, or one failure more.
bool Race::Finish(std::size_t index, UniqueFd& socket)
{
    Attempt& attempt = running_[index];
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(attempt.socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        Fail(index, std::strerror(error));
        return false;
    }
    int on = 1;
    ::setsockopt(attempt.socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    WriteLog("Connected to %s", attempt.endpoint->Text().c_str());
    socket = std::move(attempt.socket);
    return true; // the other attempts close with the race
}

void Race::Fail(std::size_t index, const char* why)
{
    failures_.emplace_back(running_[index].endpoint, why);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(index));
    nextStart_ = Clock::now();
}

// One address: only why; more: each with its address.
std::string Race::Failures() const
{
    if (endpoints_.size() == 1 && failures_.size() == 1)
        return failures_.front().second;
    std::string text;
    for (const auto& [endpoint, why] : failures_)
        text += (text.empty() ? "" : "; ") + endpoint->Text() + ": " + why;
    return text;
}

} // namespace

bool IsInternetNumber(std::string_view number)
{
    return number.starts_with(kPrefix) || number.starts_with(kTlsPrefix);
}

std::optional<InternetAddress> ParseInternetNumber(std::string_view number)
{
    if (!IsInternetNumber(number))
        return std::nullopt;
    InternetAddress address;
    address.tls = number.starts_with(kTlsPrefix);
    number.remove_prefix(address.tls ? kTlsPrefix.size() : kPrefix.size());
    // TLS has a port of its own; a plain number's port may come from the SRV record.
    if (address.tls)
        address.port = kDefaultTlsPort;
    if (number.empty())
        return address;
    std::string_view rest;
    if (number.starts_with('[')) {
        std::size_t close = number.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        address.host = number.substr(1, close - 1);
        rest = number.substr(close + 1);
    } else {
        std::size_t colon = number.find(':');
        address.host = number.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : number.substr(colon);
    }
    if (address.host.empty())
        return std::nullopt;
    if (rest.empty())
        return address;
    if (!rest.starts_with(':') || rest.size() == 1)
        return std::nullopt;
    rest.remove_prefix(1);
    unsigned port = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    if (error != std::errc{} || end != rest.data() + rest.size() || port == 0 || port > 65535)
        return std::nullopt;
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

ConnectResult ConnectTcp(const InternetAddress& address, std::chrono::milliseconds limit,
                         const std::atomic<bool>& abortFlag, UniqueFd& socket, std::string& failure)
{
    const Clock::time_point deadline = Clock::now() + limit;
    HostLookup lookup;
    if (!Resolve(address, deadline, abortFlag, lookup)) {
        failure = "no answer from the name service";
        return abortFlag.load() ? ConnectResult::Aborted : ConnectResult::TimedOut;
    }
    if (lookup.endpoints.empty()) {
        failure = lookup.failure;
        return ConnectResult::NotFound;
    }
    LogLookup(address, lookup);
    return Race(lookup.endpoints, deadline).Run(abortFlag, socket, failure);
}

} // namespace binkp
