// Feeds arbitrary bytes as what a remote sends after "**EMSI_DAT" to the packet reader, and as a
// packet to the parser. The first byte chooses whether the CRC is checked.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/recording_window_port.h"
#include "platform/serial_line.h"
#include "platform/unique_fd.h"
#include "session/emsi_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingWindowPort windows;
    static bool ready = [] {
        char pattern[] = "/tmp/tw-emsi-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0)
            std::abort();
        SetWindowPort(&windows);
        return true;
    }();
    (void)ready;
    windows.Clear();
    ::unlink("tw.log");
    if (size == 0)
        return 0;
    const bool checkCrc = (data[0] & 1) != 0;
    const std::string wire(reinterpret_cast<const char*>(data + 1), size - 1);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    UniqueFd remote(pair[1]);
    if (::send(remote.Get(), wire.data(), wire.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(wire.size()))
        std::abort();
    remote.Reset(); // the remote hangs up after its bytes
    SerialLine line = SerialLine::Adopt(UniqueFd(pair[0]));
    std::string packet;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    EmsiData parsed;
    if (GetEmsiDat(line, checkCrc, deadline, packet) == EmsiDatResult::Received) {
        if (packet.size() > kEmsiBufferSize)
            std::abort(); // never more than the buffer was made for
        (void)ParseEmsiDat(packet, parsed);
    }
    (void)ParseEmsiDat(wire, parsed);
    return 0;
}
