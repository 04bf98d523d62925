#include "session/binkp/channel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>

namespace binkp {

SocketChannel::SocketChannel(UniqueFd socket)
    : socket_(std::move(socket))
{
    int flags = ::fcntl(socket_.Get(), F_GETFL);
    ::fcntl(socket_.Get(), F_SETFL, flags | O_NONBLOCK);
}

Channel::Io SocketChannel::Read(std::span<std::uint8_t> buffer, std::size_t& count)
{
    ssize_t got = ::recv(socket_.Get(), buffer.data(), buffer.size(), 0);
    if (got == 0)
        return Io::Closed;
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::Blocked;
        failure_ = std::strerror(errno);
        return Io::Failed;
    }
    count = static_cast<std::size_t>(got);
    return Io::Moved;
}

Channel::Io SocketChannel::Write(std::span<const std::uint8_t> buffer, std::size_t& count)
{
    for (;;) {
        ssize_t written = ::send(socket_.Get(), buffer.data(), buffer.size(), MSG_NOSIGNAL);
        if (written >= 0) {
            count = static_cast<std::size_t>(written);
            return Io::Moved;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::Blocked;
        failure_ = std::strerror(errno);
        return Io::Failed;
    }
}

} // namespace binkp
