#include "tcp_relay.h"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UniqueFd ListenOnLoopback(std::uint16_t& port)
{
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Get(), 4) != 0 ||
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    port = ntohs(address.sin_port);
    return listener;
}

UniqueFd AcceptOne(int listener, int seconds)
{
    pollfd wait{listener, POLLIN, 0};
    if (::poll(&wait, 1, seconds * 1000) <= 0)
        return {};
    return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

CuttingRelay::CuttingRelay(std::uint16_t target, Direction direction, std::size_t cutAfter,
                           std::string text)
    : listener_(ListenOnLoopback(port_))
{
    thread_ = std::thread([=, this] { Run(target, direction, cutAfter, text); });
}

CuttingRelay::~CuttingRelay()
{
    if (thread_.joinable())
        thread_.join();
}

void CuttingRelay::Run(std::uint16_t target, Direction direction, std::size_t cutAfter,
                       const std::string& text)
{
    UniqueFd client = AcceptOne(listener_.Get(), 60);
    if (!client.IsValid())
        return;
    UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(target);
    if (::connect(server.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    int on = 1;
    ::setsockopt(server.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int counted = direction == Direction::ToServer ? 0 : 1;
    std::size_t passed = 0;
    bool counting = text.empty();
    std::string seen; // the end of what went before text was found
    char buffer[65536];
    for (;;) {
        pollfd ends[2] = {{client.Get(), POLLIN, 0}, {server.Get(), POLLIN, 0}};
        if (::poll(ends, 2, 60000) <= 0)
            return;
        for (int from = 0; from < 2; ++from) {
            if (ends[from].revents == 0)
                continue;
            std::size_t want = sizeof buffer;
            if (from == counted && counting)
                want = std::min(want, cutAfter - passed);
            ssize_t got = ::read(ends[from].fd, buffer, want);
            if (got <= 0)
                return;
            if (::write(ends[1 - from].fd, buffer, static_cast<std::size_t>(got)) != got)
                return;
            if (from != counted)
                continue;
            if (counting) {
                passed += static_cast<std::size_t>(got);
            } else {
                seen.append(buffer, static_cast<std::size_t>(got));
                counting = seen.find(text) != std::string::npos;
                seen.erase(0, seen.size() - std::min(seen.size(), text.size()));
            }
            if (counting && passed >= cutAfter)
                return; // both sockets close here
        }
    }
}
