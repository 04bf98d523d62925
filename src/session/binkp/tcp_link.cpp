#include "session/binkp/tcp_link.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace binkp {

namespace {

constexpr std::string_view kPrefix = "binkp:";
constexpr std::string_view kTlsPrefix = "binkps:";
constexpr std::chrono::milliseconds kAbortCheck(200);

using Clock = std::chrono::steady_clock;

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

struct Resolution {
    int error = 0;
    AddressList list;
};

// getaddrinfo() has no time limit of its own: it runs on a thread we stop waiting for when the
// limit has passed (the thread ends on its own when the resolver gives up).
bool Resolve(const InternetAddress& address, Clock::time_point deadline,
             const std::atomic<bool>& abortFlag, Resolution& result)
{
    auto promise = std::make_shared<std::promise<Resolution>>();
    std::future<Resolution> future = promise->get_future();
    std::thread([promise, host = address.host, port = std::to_string(address.port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        Resolution resolution;
        resolution.error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
        resolution.list.reset(list);
        promise->set_value(std::move(resolution));
    }).detach();
    while (future.wait_for(kAbortCheck) != std::future_status::ready) {
        if (abortFlag.load() || Clock::now() >= deadline)
            return false;
    }
    result = future.get();
    return true;
}

enum class Attempt { Connected, Failed, TimedOut, Aborted };

Attempt ConnectOne(const addrinfo& address, Clock::time_point deadline,
                   const std::atomic<bool>& abortFlag, UniqueFd& socket, int& error)
{
    UniqueFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         address.ai_protocol));
    if (!fd.IsValid()) {
        error = errno;
        return Attempt::Failed;
    }
    if (::connect(fd.Get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        error = errno;
        return Attempt::Failed;
    }
    for (;;) {
        if (abortFlag.load())
            return Attempt::Aborted;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Attempt::TimedOut;
        pollfd wait{fd.Get(), POLLOUT, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(std::min(left, kAbortCheck).count()));
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return Attempt::Failed;
        }
        if (ready > 0)
            break;
    }
    socklen_t size = sizeof error;
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0)
        return Attempt::Failed;
    int on = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    socket = std::move(fd);
    return Attempt::Connected;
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
    address.port = address.tls ? kDefaultTlsPort : kDefaultPort;
    number.remove_prefix(address.tls ? kTlsPrefix.size() : kPrefix.size());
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
    Resolution resolution;
    if (!Resolve(address, deadline, abortFlag, resolution)) {
        failure = "no answer from the name service";
        return abortFlag.load() ? ConnectResult::Aborted : ConnectResult::TimedOut;
    }
    if (resolution.error != 0) {
        failure = ::gai_strerror(resolution.error);
        return ConnectResult::NotFound;
    }
    int error = ECONNREFUSED;
    for (const addrinfo* entry = resolution.list.get(); entry != nullptr; entry = entry->ai_next) {
        switch (ConnectOne(*entry, deadline, abortFlag, socket, error)) {
        case Attempt::Connected: return ConnectResult::Connected;
        case Attempt::Aborted: failure = "stopped"; return ConnectResult::Aborted;
        case Attempt::TimedOut: failure = "no answer"; return ConnectResult::TimedOut;
        case Attempt::Failed: break;
        }
    }
    failure = std::strerror(error);
    return ConnectResult::Refused;
}

} // namespace binkp
