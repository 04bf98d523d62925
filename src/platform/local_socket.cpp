#include "platform/local_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

static constexpr int kBacklog = 4;

// The address of path; false when it does not fit.
static bool SocketAddress(const char* path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path);
    return true;
}

static UniqueFd StreamSocket()
{
    return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

UniqueFd ListenLocalSocket(const char* path)
{
    sockaddr_un address;
    UniqueFd fd = StreamSocket();
    if (!SocketAddress(path, address) || !fd.IsValid())
        return {};
    struct stat status {};
    if (::lstat(path, &status) == 0) {
        if (!S_ISSOCK(status.st_mode) || ::unlink(path) != 0)
            return {};
    }
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    if (::chmod(path, 0600) != 0 || ::listen(fd.Get(), kBacklog) != 0) {
        ::unlink(path);
        return {};
    }
    return fd;
}

bool PeerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Waits until fd is ready for events; false at the deadline.
static bool AwaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::optional<std::string> AskLocalSocket(const char* path, std::string_view request,
                                          std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    sockaddr_un address;
    UniqueFd fd = StreamSocket();
    if (!SocketAddress(path, address) || !fd.IsValid() ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    while (!request.empty()) {
        if (!AwaitReady(fd.Get(), POLLOUT, deadline))
            return std::nullopt;
        const ssize_t sent = ::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR)
            return std::nullopt;
        request.remove_prefix(sent < 0 ? 0 : static_cast<std::size_t>(sent));
    }
    ::shutdown(fd.Get(), SHUT_WR);
    std::string reply;
    char buffer[256];
    for (;;) {
        if (!AwaitReady(fd.Get(), POLLIN, deadline))
            return std::nullopt;
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got == 0)
            return reply;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        reply.append(buffer, got < 0 ? 0 : static_cast<std::size_t>(got));
    }
}
