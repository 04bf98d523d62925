#include "fake_modem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

FakeModem::FakeModem(FakeModemOptions options, FakeRemote remote)
    : options_(std::move(options))
    , remote_(std::move(remote))
{
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.IsValid() || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0)
        std::abort();
    devicePath_ = ::ptsname(master_.Get());
    ownSlave_ = UniqueFd(::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings;
    if (!ownSlave_.IsValid() || ::tcgetattr(ownSlave_.Get(), &settings) != 0)
        std::abort();
    ::cfmakeraw(&settings);
    ::tcsetattr(ownSlave_.Get(), TCSANOW, &settings);
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        std::abort();
    stopRead_ = UniqueFd(stop[0]);
    stopWrite_ = UniqueFd(stop[1]);
    server_ = std::thread([this] { Serve(); });
}

FakeModem::~FakeModem()
{
    (void)!::write(stopWrite_.Get(), "x", 1);
    server_.join();
    bridgeFd_.Reset(); // the remote sees the line end
    if (remoteThread_.joinable())
        remoteThread_.join();
}

void FakeModem::DropCarrier()
{
    std::scoped_lock hold(mutex_);
    carrierDropped_ = true;
    (void)!::write(stopWrite_.Get(), "d", 1);
}

std::vector<std::string> FakeModem::Commands() const
{
    std::scoped_lock hold(mutex_);
    return commands_;
}

bool FakeModem::WaitForFirstCommand(std::chrono::milliseconds timeout) const
{
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, timeout, [this] { return !commands_.empty(); });
}

bool FakeModem::WaitForRemoteEnd(std::chrono::milliseconds timeout) const
{
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, timeout, [this] { return remoteEnded_; });
}

bool FakeModem::WriteMaster(std::string_view data)
{
    while (!data.empty()) {
        ssize_t written = ::write(master_.Get(), data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void FakeModem::Answer(const std::string& text)
{
    if (!text.empty())
        WriteMaster("\r\n" + text + "\r\n");
}

void FakeModem::Serve()
{
    if (ServeCommands())
        Bridge();
    // Closing the master is the carrier drop the caller sees.
    master_.Reset();
    ownSlave_.Reset();
}

// Command mode; true once a dial has connected.
bool FakeModem::ServeCommands()
{
    std::string command;
    for (;;) {
        pollfd entries[2] = {{master_.Get(), POLLIN, 0}, {stopRead_.Get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 && errno != EINTR)
            return false;
        if (entries[1].revents != 0)
            return false;
        if ((entries[0].revents & POLLIN) == 0) {
            if (entries[0].revents != 0)
                return false; // the caller closed the line
            continue;
        }
        char buffer[256];
        ssize_t got = ::read(master_.Get(), buffer, sizeof buffer);
        if (got <= 0)
            return false;
        // The caller has the line open now; from here its close is its hang-up.
        ownSlave_.Reset();
        for (ssize_t i = 0; i < got; ++i) {
            char c = buffer[i];
            if (options_.echo)
                WriteMaster(std::string_view(&c, 1));
            if (c == '\n')
                continue;
            if (c != '\r') {
                command += c;
                continue;
            }
            HandleCommand(command);
            bool connected;
            {
                std::scoped_lock hold(mutex_);
                connected = connected_;
            }
            if (connected)
                return true;
            command.clear();
        }
    }
}

static bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

void FakeModem::HandleCommand(const std::string& command)
{
    {
        std::scoped_lock hold(mutex_);
        commands_.push_back(command);
        changed_.notify_all();
    }
    if (command.empty())
        return;
    if (!StartsWithIgnoringCase(command, "ATD")) {
        if (StartsWithIgnoringCase(command, "ATE0"))
            options_.echo = false;
        else if (StartsWithIgnoringCase(command, "ATE1"))
            options_.echo = true;
        Answer(options_.commandAnswer);
        return;
    }
    switch (options_.dialAnswer) {
    case DialAnswer::Connect: break;
    case DialAnswer::Busy: Answer("BUSY"); return;
    case DialAnswer::NoCarrier: Answer("NO CARRIER"); return;
    case DialAnswer::NoDialtone: Answer("NO DIALTONE"); return;
    case DialAnswer::Silence: return;
    case DialAnswer::Custom: Answer(options_.customAnswer); return;
    }
    Answer(options_.connectText);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    bridgeFd_ = UniqueFd(pair[0]);
    auto remoteEnd = std::make_shared<UniqueFd>(pair[1]);
    remoteThread_ = std::thread([this, remoteEnd] {
        {
            RemoteLine line(std::move(*remoteEnd));
            if (remote_)
                remote_(line);
            else
                (void)line.Expect("\x01never", std::chrono::minutes(10)); // silent, carrier up
        }
        std::scoped_lock hold(mutex_);
        remoteEnded_ = true;
        changed_.notify_all();
    });
    std::scoped_lock hold(mutex_);
    connected_ = true;
}

namespace {

// Lets bytes out at the line's speed: each direction earns its bytes as time goes by.
class Pacer {
public:
    explicit Pacer(std::uint32_t bytesPerSecond)
        : rate_(bytesPerSecond)
    {
    }
    // How many bytes may go out now.
    std::size_t Allowance()
    {
        if (rate_ == 0)
            return SIZE_MAX;
        auto now = std::chrono::steady_clock::now();
        double earned = std::chrono::duration<double>(now - since_).count() * rate_;
        std::size_t whole = static_cast<std::size_t>(earned);
        if (whole > 0) {
            since_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(whole / double(rate_)));
            credit_ = std::min(credit_ + whole, std::max<std::size_t>(rate_ / 50, 1));
        }
        return credit_;
    }
    void Spend(std::size_t bytes)
    {
        if (rate_ != 0)
            credit_ -= std::min(bytes, credit_);
    }
    // Milliseconds until the next byte is earned.
    int Wait() const { return rate_ == 0 ? -1 : std::max(1, static_cast<int>(1000 / rate_)); }

private:
    std::uint32_t rate_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    std::size_t credit_ = 0;
};

} // namespace

// Pumps bytes both ways until either side hangs up or the carrier is dropped. Neither side ever
// waits for the other: what one cannot take yet waits here.
bool FakeModem::Bridge()
{
    bool callerSpoke = !options_.holdRemoteUntilCallerSpeaks;
    for (int fd : {master_.Get(), bridgeFd_.Get()})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string toRemote;
    std::string toCaller;
    LineNoise noiseToRemote(options_.bitErrorRate, options_.noiseSeed);
    LineNoise noiseToCaller(options_.bitErrorRate, options_.noiseSeed + 1);
    auto hangUpAfter = [this](bool fromCaller, std::string_view piece) {
        return options_.hangUpAfter && options_.hangUpAfter(fromCaller, piece);
    };
    bool hangUpArmed = false;
    Pacer pacerToRemote(options_.bytesPerSecond);
    Pacer pacerToCaller(options_.bytesPerSecond);
    auto hasRoom = [this](const std::string& queue) {
        return options_.bufferLimit == 0 || queue.size() < options_.bufferLimit;
    };
    char buffer[8192];
    for (;;) {
        std::size_t toRemoteNow = std::min(toRemote.size(), pacerToRemote.Allowance());
        std::size_t toCallerNow = std::min(toCaller.size(), pacerToCaller.Allowance());
        short callerEvents =
            static_cast<short>((hasRoom(toRemote) ? POLLIN : 0) | (toCallerNow == 0 ? 0 : POLLOUT));
        short remoteEvents = static_cast<short>((callerSpoke && hasRoom(toCaller) ? POLLIN : 0) |
                                                (toRemoteNow == 0 ? 0 : POLLOUT));
        pollfd entries[3] = {{master_.Get(), callerEvents, 0},
                             {bridgeFd_.Get(), remoteEvents, 0},
                             {stopRead_.Get(), POLLIN, 0}};
        bool waitingForPace = toRemoteNow < toRemote.size() || toCallerNow < toCaller.size();
        int timeout = waitingForPace ? pacerToRemote.Wait() : -1;
        if (::poll(entries, 3, timeout) < 0 && errno != EINTR)
            return false;
        if (entries[2].revents != 0)
            return false;
        if ((entries[0].revents & POLLIN) != 0) {
            ssize_t got = ::read(master_.Get(), buffer, sizeof buffer);
            if (got <= 0 && errno != EAGAIN)
                break;
            // The caller speaking again shows it took in everything before.
            if (got > 0 && hangUpArmed && toCaller.empty())
                break;
            if (got > 0) {
                callerSpoke = true;
                std::span<char> piece(buffer, static_cast<std::size_t>(got));
                noiseToRemote.Apply(piece);
                toRemote.append(piece.data(), piece.size());
                hangUpArmed = hangUpArmed || hangUpAfter(true, {piece.data(), piece.size()});
            }
        } else if ((entries[0].revents & (POLLHUP | POLLERR)) != 0) {
            break; // the caller hung up
        }
        if ((entries[1].revents & POLLIN) != 0) {
            ssize_t got = ::read(bridgeFd_.Get(), buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EAGAIN))
                break; // the remote hung up
            if (got > 0) {
                std::span<char> piece(buffer, static_cast<std::size_t>(got));
                noiseToCaller.Apply(piece);
                toCaller.append(piece.data(), piece.size());
                hangUpArmed = hangUpArmed || hangUpAfter(false, {piece.data(), piece.size()});
            }
        } else if ((entries[1].revents & (POLLHUP | POLLERR)) != 0) {
            break;
        }
        toRemoteNow = std::min(toRemote.size(), pacerToRemote.Allowance());
        if (toRemoteNow > 0) {
            ssize_t sent = ::send(bridgeFd_.Get(), toRemote.data(), toRemoteNow, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN)
                break;
            if (sent > 0) {
                toRemote.erase(0, static_cast<std::size_t>(sent));
                pacerToRemote.Spend(static_cast<std::size_t>(sent));
            }
        }
        toCallerNow = std::min(toCaller.size(), pacerToCaller.Allowance());
        if (toCallerNow > 0) {
            ssize_t sent = ::write(master_.Get(), toCaller.data(), toCallerNow);
            if (sent < 0 && errno != EAGAIN)
                break;
            if (sent > 0) {
                toCaller.erase(0, static_cast<std::size_t>(sent));
                pacerToCaller.Spend(static_cast<std::size_t>(sent));
            }
        }
    }
    // The remote's last words still go out before the carrier drops, if the caller takes them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!toCaller.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{master_.Get(), POLLOUT, 0};
        if (::poll(&entry, 1, 100) <= 0 || (entry.revents & POLLOUT) == 0)
            continue;
        ssize_t sent = ::write(master_.Get(), toCaller.data(), toCaller.size());
        if (sent <= 0)
            break;
        toCaller.erase(0, static_cast<std::size_t>(sent));
    }
    // The remote sees the caller's hang-up as the end of its line.
    ::shutdown(bridgeFd_.Get(), SHUT_RDWR);
    return true;
}
