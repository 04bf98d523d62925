#include "platform/serial_line.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line_cut.h"

std::string SerialDevicePath(std::string_view portSetting)
{
    if (!portSetting.empty() && portSetting.front() == '/')
        return std::string(portSetting);
    unsigned number = 0;
    auto [end, error] =
        std::from_chars(portSetting.data(), portSetting.data() + portSetting.size(), number);
    if (error != std::errc() || end != portSetting.data() + portSetting.size() || number == 0)
        return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::string SerialPortName(std::string_view portSetting)
{
    if (!portSetting.empty() && portSetting.front() == '/')
        return std::string(portSetting);
    return "COM" + std::string(portSetting);
}

static constexpr std::chrono::milliseconds kWriteLimit = std::chrono::seconds(60);

static speed_t SpeedCode(std::uint32_t baudrate)
{
    struct Speed {
        std::uint32_t baudrate;
        speed_t code;
    };
    static const Speed speeds[] = {
        {300, B300},       {1200, B1200},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800},
    };
    for (const Speed& speed : speeds) {
        if (speed.baudrate == baudrate)
            return speed.code;
    }
    return B38400;
}

std::optional<SerialLine> SerialLine::Open(const std::string& device, std::uint32_t baudrate)
{
    if (device.empty())
        return std::nullopt;
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid())
        return std::nullopt;
    termios settings;
    if (::tcgetattr(fd.Get(), &settings) != 0)
        return std::nullopt;
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD | HUPCL; // closing drops DTR: the modem hangs up
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, SpeedCode(baudrate));
    ::cfsetospeed(&settings, SpeedCode(baudrate));
    if (::tcsetattr(fd.Get(), TCSANOW, &settings) != 0)
        return std::nullopt;
    // Nobody else opens the port while we use it (programs running as root still can).
    if (::ioctl(fd.Get(), TIOCEXCL) != 0)
        return std::nullopt;
    // The descriptor stays non-blocking and every wait is in poll(), with a limit: another program
    // on the port (root ignores exclusive mode) may take the bytes that poll() announced, and a
    // blocking read would then wait for ever.
    return SerialLine(std::move(fd));
}

SerialLine SerialLine::Adopt(UniqueFd fd) { return SerialLine(std::move(fd)); }

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::move(other.fd_);
        cutFd_ = other.cutFd_;
    }
    return *this;
}

void SerialLine::Close()
{
    // The exclusive mode stays with the device while others still have it open.
    if (fd_.IsValid())
        (void)::ioctl(fd_.Get(), TIOCNXCL);
    fd_.Reset();
}

bool SerialLine::HasCarrier() const
{
    if (!fd_.IsValid() || IsLineCut(cutFd_))
        return false;
    int status = 0;
    if (::ioctl(fd_.Get(), TIOCMGET, &status) == 0)
        return (status & TIOCM_CD) != 0;
    // A pseudo-terminal or socket has no DCD: the carrier is the other side still being open.
    pollfd entry{fd_.Get(), POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0)
        return false;
    return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool SerialLine::PutChar(unsigned char character)
{
    return PutString(std::string_view(reinterpret_cast<const char*>(&character), 1));
}

bool SerialLine::PutString(std::string_view text)
{
    if (!fd_.IsValid())
        return false;
    while (!text.empty()) {
        if (IsLineCut(cutFd_))
            return false;
        // On a socket a write to a closed peer must fail, not raise SIGPIPE.
        ssize_t written = ::send(fd_.Get(), text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK)
            written = ::write(fd_.Get(), text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            // The modem is busy; a line that takes nothing for this long is gone.
            pollfd entries[] = {{fd_.Get(), POLLOUT, 0}, {cutFd_, POLLIN, 0}};
            int ready = ::poll(entries, 2, static_cast<int>(kWriteLimit.count()));
            if (ready > 0 || (ready < 0 && errno == EINTR))
                continue;
            return false;
        }
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<unsigned char> SerialLine::GetChar(std::chrono::milliseconds timeout)
{
    if (!fd_.IsValid())
        return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative descriptor is left out by poll(): without a cut this waits on the line alone.
        pollfd entries[] = {{fd_.Get(), POLLIN, 0}, {cutFd_, POLLIN, 0}};
        int ready = ::poll(entries, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (entries[1].revents & POLLIN) != 0 || (entries[0].revents & POLLIN) == 0)
            return std::nullopt;
        unsigned char character;
        ssize_t got = ::read(fd_.Get(), &character, 1);
        if (got == 1)
            return character;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return std::nullopt;
    }
}

std::optional<std::string> SerialLine::GetLine(std::size_t size, char end,
                                               std::chrono::milliseconds timeout)
{
    std::string line;
    while (line.size() + 1 < size) {
        std::optional<unsigned char> character = GetChar(timeout);
        if (!character)
            return std::nullopt;
        line += static_cast<char>(*character);
        if (static_cast<char>(*character) == end)
            break;
    }
    return line;
}

std::size_t SerialLine::QueryReceived() const
{
    int count = 0;
    if (!fd_.IsValid() || ::ioctl(fd_.Get(), FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

void SerialLine::FlushReceive()
{
    if (!fd_.IsValid())
        return;
    if (::tcflush(fd_.Get(), TCIFLUSH) == 0)
        return;
    // Not a terminal: read off what is there.
    while (QueryReceived() > 0) {
        if (!GetChar(std::chrono::milliseconds(0)))
            return;
    }
}
