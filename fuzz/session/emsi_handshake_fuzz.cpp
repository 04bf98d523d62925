// Plays the answering side of the EMSI handshake from the first byte the remote sends: once our
// first character arrives, the remote sends the input (all but its first byte) and hangs up when
// we have read it all and gone quiet. The handshake's waits are instant. The first byte's bit 0
// turns the CRC check on, bit 1 the debug lines.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <linux/sockios.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/fixed_text.h"
#include "platform/recording_window_port.h"
#include "platform/serial_line.h"
#include "platform/unique_fd.h"
#include "session/emsi_handshake.h"

namespace {

constexpr int kQuietMilliseconds = 2;

// Reads what we sent; false once we closed the line.
bool TakeOurs(int fd)
{
    char buffer[4096];
    return ::read(fd, buffer, sizeof buffer) > 0;
}

void PlayRemote(UniqueFd far, std::string script)
{
    pollfd wait{far.Get(), POLLIN, 0};
    if (::poll(&wait, 1, 5000) <= 0 || !TakeOurs(far.Get()))
        return;
    if (::send(far.Get(), script.data(), script.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(script.size()))
        std::abort();
    for (;;) {
        wait.revents = 0;
        int ready = ::poll(&wait, 1, kQuietMilliseconds);
        if (ready > 0) {
            if (!TakeOurs(far.Get()))
                return;
            continue;
        }
        int unread = 0;
        if (::ioctl(far.Get(), SIOCOUTQ, &unread) != 0 || unread == 0)
            return; // the carrier drops
    }
}

Settings PointSettings()
{
    Settings settings{};
    BossInfo& boss = settings.bossTable[0];
    SetField(boss.bossAddressString, "2:280/1.0");
    SetField(boss.pointAddressString, "2:280/1.5");
    SetField(boss.passwordSession, "SECRET");
    SetField(settings.configuration.nodeName, "Fuzz Point");
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingWindowPort windows;
    static Settings settings = [] {
        char pattern[] = "/tmp/tw-emsi-handshake-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0)
            std::abort();
        SetWindowPort(&windows);
        return PointSettings();
    }();
    windows.Clear();
    ::unlink("tw.log");
    if (size == 0 || size > 64 * 1024)
        return 0;
    settings.configuration.optionEmsiCRCCheck = data[0] & 1;
    settings.configuration.optionDebugEmsi = (data[0] >> 1) & 1;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    const int buffer = 1024 * 1024; // the whole input fits: the remote never waits for us
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::thread remote(PlayRemote, UniqueFd(pair[1]),
                       std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    {
        SerialLine line = SerialLine::Adopt(UniqueFd(pair[0]));
        static const std::atomic<bool> never{false};
        EmsiData received{};
        (void)EmsiHandshake(line, settings, "2:280/1.0", never, received, std::chrono::seconds(10),
                            EmsiWaits{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    }
    remote.join();
    return 0;
}
