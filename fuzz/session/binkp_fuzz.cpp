// Feeds arbitrary bytes as everything a binkp boss sends: to the frame reader, and over a socket to
// the calling side of a session (handshake and exchange), whose inbound directory is a scratch
// directory. An odd first byte puts a valid greeting (the called boss's address and M_OK) in
// front, so that the exchange is reached.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/send_list.h"
#include "platform/recording_window_port.h"
#include "platform/unique_fd.h"
#include "session/binkp/frame.h"
#include "session/binkp/session.h"

namespace {

void ReadAllFrames(std::span<const std::uint8_t> bytes)
{
    binkp::FrameReader reader;
    reader.Feed(bytes);
    binkp::Frame frame;
    while (reader.Next(frame) == binkp::FrameStatus::Complete)
        (void)binkp::ArgumentText(frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingWindowPort windows;
    static std::string incoming = [] {
        char pattern[] = "/tmp/tw-binkp-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0)
            std::abort();
        SetWindowPort(&windows);
        std::filesystem::create_directories("in");
        return std::string(pattern) + "/in/";
    }();
    windows.Clear();
    ::unlink("tw.log");
    std::error_code ignored;
    std::filesystem::remove_all(incoming, ignored);
    std::filesystem::create_directories(incoming, ignored);
    if (size == 0 || size > 256 * 1024)
        return 0;
    ReadAllFrames({data, size});

    std::string remote;
    if ((data[0] & 1) != 0) {
        binkp::AppendCommand(remote, binkp::Command::Nul, "VER fuzz/1 binkp/1.1");
        binkp::AppendCommand(remote, binkp::Command::Adr, "2:280/1@fidonet");
        binkp::AppendCommand(remote, binkp::Command::Ok, "secure");
    }
    remote.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    UniqueFd far(pair[1]);
    const int buffer = 4 * 1024 * 1024; // everything both ways fits; nobody needs to read
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(far.Get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(far.Get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (::write(far.Get(), remote.data(), remote.size()) != static_cast<ssize_t>(remote.size()))
        std::abort();
    ::shutdown(far.Get(), SHUT_WR);

    static const std::atomic<bool> never{false};
    binkp::LocalSystem local;
    local.addresses = {"2:280/1.5"};
    local.password = "SECRET";
    binkp::SessionLimits limits{std::chrono::seconds(2), std::chrono::seconds(2)};
    binkp::Session session(UniqueFd(pair[0]), local, NetAddress{2, 280, 1, 0}, limits, never, true);
    binkp::RemoteSystem system;
    if (session.Handshake(system) == binkp::HandshakeOutcome::Success) {
        RecordList<SendListEntry> nothing;
        (void)session.Exchange(nothing, incoming);
    }
    return 0;
}
