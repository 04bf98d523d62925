#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/unique_fd.h"

namespace binkp {

// The bytes under a session's frames: the socket itself, or TLS over it. Never blocks.
class Channel {
public:
    enum class Io { Moved, Blocked, Closed, Failed };

    virtual ~Channel() = default;
    // What poll() waits on.
    [[nodiscard]] virtual int Fd() const = 0;
    // count: how many bytes moved when Moved.
    [[nodiscard]] virtual Io Read(std::span<std::uint8_t> buffer, std::size_t& count) = 0;
    [[nodiscard]] virtual Io Write(std::span<const std::uint8_t> buffer, std::size_t& count) = 0;
    // Bytes taken from the socket and not read yet: poll() does not see them.
    [[nodiscard]] virtual bool HasBuffered() const { return false; }
    // Why the last Failed came.
    [[nodiscard]] const std::string& Failure() const { return failure_; }

protected:
    std::string failure_;
};

class SocketChannel : public Channel {
public:
    explicit SocketChannel(UniqueFd socket);

    [[nodiscard]] int Fd() const override { return socket_.Get(); }
    [[nodiscard]] Io Read(std::span<std::uint8_t> buffer, std::size_t& count) override;
    [[nodiscard]] Io Write(std::span<const std::uint8_t> buffer, std::size_t& count) override;

private:
    UniqueFd socket_;
};

} // namespace binkp
