#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

// A loopback relay for one connection to 127.0.0.1:target that cuts it (closes both sides) once
// cutAfter bytes went in the chosen direction, as a line that breaks in the middle of a file.
// With text given, the bytes are counted from the piece that carried it.
class CuttingRelay {
public:
    enum class Direction { ToServer, ToClient };

    CuttingRelay(std::uint16_t target, Direction direction, std::size_t cutAfter,
                 std::string text = {});
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    void Run(std::uint16_t target, Direction direction, std::size_t cutAfter,
             const std::string& text);

    std::uint16_t port_ = 0; // set by listener_'s initialiser, so declared before it
    UniqueFd listener_;
    std::thread thread_;
};

// A listening socket on a free loopback port; port is set to it.
UniqueFd ListenOnLoopback(std::uint16_t& port);
// Accepts one connection within seconds; invalid on time-out.
UniqueFd AcceptOne(int listener, int seconds);
