#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "line_noise.h"
#include "platform/unique_fd.h"
#include "remote_line.h"

// What the fake modem does with a dial command.
enum class DialAnswer { Connect, Busy, NoCarrier, NoDialtone, Silence, Custom };

struct FakeModemOptions {
    bool echo = true;                 // ATE0 and ATE1 change it too
    std::string commandAnswer = "OK"; // the answer to every command but a dial; empty: silence
    DialAnswer dialAnswer = DialAnswer::Connect;
    std::string connectText = "CONNECT 33600";
    std::string customAnswer; // the answer for DialAnswer::Custom
    // After CONNECT the remote's data is held until the caller sends its first byte, as a line
    // that is still settling; a caller that flushes its input after CONNECT loses nothing.
    bool holdRemoteUntilCallerSpeaks = true;
    // Bit errors on the connected line, in both directions (each its own seeded sequence).
    double bitErrorRate = 0;
    std::uint64_t noiseSeed = 1;
    // The connected line's speed in each direction (0: as fast as the pty goes), and the bytes
    // the modem holds for each direction before it stops taking more, as a modem's buffer does.
    std::uint32_t bytesPerSecond = 0;
    std::size_t bufferLimit = 0; // 0: no limit
    // Sees every piece passed on after CONNECT (fromCaller tells the direction); true hangs up
    // when the caller next speaks after taking in that piece.
    std::function<bool(bool fromCaller, std::string_view piece)> hangUpAfter;
};

// The remote system reached by a successful dial. It runs on a thread of its own; returning
// (closing the line) hangs up, and the modem drops the carrier. Without one, the remote stays
// silent and keeps the carrier until the caller hangs up.
using FakeRemote = std::function<void(RemoteLine&)>;

// A Hayes modem on a pseudo-terminal: the program under test opens DevicePath() as its serial
// port. Commands are echoed and answered; a dial connects to the remote and bridges the two.
class FakeModem {
public:
    explicit FakeModem(FakeModemOptions options = {}, FakeRemote remote = {});
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    const std::string& DevicePath() const { return devicePath_; }
    // Drops the carrier at once: the caller's line sees the other side gone.
    void DropCarrier();
    // The commands received, without their CR.
    std::vector<std::string> Commands() const;
    // Waits until the caller has sent its first command; false on time-out.
    bool WaitForFirstCommand(std::chrono::milliseconds timeout) const;
    // Waits until the remote has finished (hung up); false on time-out.
    bool WaitForRemoteEnd(std::chrono::milliseconds timeout) const;

private:
    void Serve();
    bool ServeCommands();
    void HandleCommand(const std::string& command);
    bool Bridge();
    void Answer(const std::string& text);
    bool WriteMaster(std::string_view data);

    FakeModemOptions options_;
    FakeRemote remote_;
    UniqueFd master_;
    UniqueFd ownSlave_; // keeps the device usable until the caller has opened it
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    UniqueFd bridgeFd_;
    std::string devicePath_;
    std::thread server_;
    std::thread remoteThread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> commands_;
    bool connected_ = false;
    bool remoteEnded_ = false;
    bool carrierDropped_ = false;
};
