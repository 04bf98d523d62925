#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"

// A scripted binkp boss on a free loopback port: accepts one call and plays script against it on
// a thread of its own. For what a real boss will not do on request.
class BinkpRemote {
public:
    explicit BinkpRemote(std::function<void(BinkpRemote&)> script);
    ~BinkpRemote();
    BinkpRemote(const BinkpRemote&) = delete;
    BinkpRemote& operator=(const BinkpRemote&) = delete;

    std::string Number() const { return "binkp:127.0.0.1:" + std::to_string(port_); }

    void SendCommand(int command, std::string_view argument);
    void SendData(std::string_view data);
    void SendRaw(std::string_view bytes);
    // The boss's side of a handshake as binkd plays it: challenge, greeting, the boss 2:280/1;
    // awaits the caller's M_PWD and answers M_OK "secure". Gives the M_PWD's argument.
    std::optional<std::string> Greet();
    // Reads until a command frame with this number arrives and gives its argument; none on
    // time-out or when the caller closed. Data frames on the way are added to Data().
    std::optional<std::string> Expect(int command,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Whether the caller closed the connection within limit (anything it sends meanwhile is read).
    bool AwaitClose(std::chrono::milliseconds limit = std::chrono::seconds(10));
    const std::string& Data() const { return data_; }
    void Hangup() { connection_.Reset(); }

private:
    enum class Read { Command, Data, Closed, TimedOut };
    Read ReadFrame(int& command, std::string& argument, std::chrono::steady_clock::time_point end);

    std::uint16_t port_ = 0; // set by listener_'s initialiser, so declared before it
    UniqueFd listener_;
    UniqueFd connection_;
    std::string data_;
    std::thread thread_;
};

// The challenge Greet() offers, as its hex text.
inline constexpr const char* kRemoteChallenge = "9250434abd8de3fe333ed0318254eaee";
