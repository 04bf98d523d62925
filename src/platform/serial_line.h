#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// The device of a port setting: a setting that begins with "/" is the device path itself, a number
// n is the old COMn, /dev/ttyS(n-1). Empty when the setting names no device.
[[nodiscard]] std::string SerialDevicePath(std::string_view portSetting);
// The port's name as the user knows it: the path itself, or "COM" and the setting.
[[nodiscard]] std::string SerialPortName(std::string_view portSetting);

// One serial line in raw mode, 8 data bits, no parity, 1 stop bit. Reads never buffer inside this
// class, so whatever is not read here stays in the descriptor for the ZModem engine.
class SerialLine {
public:
    // Opens a terminal device in exclusive mode: until Close(), other opens fail (but root's).
    // Opening never waits for the carrier; TCSANOW keeps what the remote already sent (TCSAFLUSH
    // would throw its greeting away).
    [[nodiscard]] static std::optional<SerialLine> Open(const std::string& device,
                                                        std::uint32_t baudrate);
    // Takes over any connected descriptor (a socket or pseudo-terminal in tests).
    [[nodiscard]] static SerialLine Adopt(UniqueFd fd);
    ~SerialLine() { Close(); }
    SerialLine(SerialLine&& other) noexcept = default;
    SerialLine& operator=(SerialLine&& other) noexcept;

    // From now on a cut of cutFd (a LineCut's WakeFd) ends every wait on this line and fails every
    // later read and write, as a dropped carrier does.
    void WatchCut(int cutFd) { cutFd_ = cutFd; }
    // The descriptor, for the protocol engine that reads and writes the port itself.
    [[nodiscard]] int OsHandle() const { return fd_.Get(); }
    // The DCD line on a real port; elsewhere, whether the other side is still open.
    [[nodiscard]] bool HasCarrier() const;
    // False when the line is gone or took nothing for a minute.
    [[nodiscard]] bool PutChar(unsigned char character);
    [[nodiscard]] bool PutString(std::string_view text);
    // One character within timeout; none on time-out or when the line is gone.
    [[nodiscard]] std::optional<unsigned char> GetChar(std::chrono::milliseconds timeout);
    // Characters up to and including end, at most size - 1 of them, each awaited within timeout.
    [[nodiscard]] std::optional<std::string> GetLine(std::size_t size, char end,
                                                     std::chrono::milliseconds timeout);
    // How many received characters wait unread.
    [[nodiscard]] std::size_t QueryReceived() const;
    // Drops whatever was received and not yet read.
    void FlushReceive();
    // Ends exclusive mode and closes the line.
    void Close();

private:
    explicit SerialLine(UniqueFd fd)
        : fd_(std::move(fd))
    {
    }

    UniqueFd fd_;
    int cutFd_ = -1;
};
