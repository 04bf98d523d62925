// Plays a binkp boss against the calling side of a session that has files of ours to send
// (fuzz/session/outbound_files.h), with one read, write, seek, flush or rename failing where the
// input says. Before each run of answers (M_EOB, M_GOT, M_GET, M_SKIP) the remote waits until our
// side has read all it sent and sleeps, so that the answers meet what we offered; after the last
// frame it waits so once more and hangs up. Any other frame between two answers makes it wait
// again. Our M_GOT must name a file whole in the inbound directory, and a file of ours is marked
// sent only when the remote's M_GOT names it.
//
// Input: byte 0 bit 0 puts a greeting (the called boss's address and M_OK) in front, bit 1 makes
// that greeting binkp/1.0, bits 2-3 are how many of our files the send list holds; bytes 1-3 the
// failure (fuzz/session/fault_plan.h); the rest is what the remote sends.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/sockios.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/send_list.h"
#include "fault_plan.h"
#include "outbound_files.h"
#include "platform/recording_window_port.h"
#include "platform/unique_fd.h"
#include "session/binkp/file_args.h"
#include "session/binkp/frame.h"
#include "session/binkp/session.h"
#include "session/transfer_message.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kHeaderBytes = 1 + kFaultPlanBytes;

bool Sleeping(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return false;
    char stat[512] = {};
    const std::size_t length = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    const char* end = std::strrchr(stat, ')');
    return length > 0 && end != nullptr && end[1] == ' ' && end[2] == 'S';
}

// An answer to what we sent: M_EOB, M_GOT, M_GET or M_SKIP.
bool IsAnswer(std::string_view frame)
{
    if (frame.size() < 3 || (static_cast<std::uint8_t>(frame[0]) & 0x80) == 0)
        return false;
    switch (static_cast<binkp::Command>(frame[2])) {
    case binkp::Command::Eob:
    case binkp::Command::Got:
    case binkp::Command::Get:
    case binkp::Command::Skip: return true;
    default: return false;
    }
}

// The frames of script, a short last one included.
std::vector<std::string_view> Frames(std::string_view script)
{
    std::vector<std::string_view> frames;
    while (!script.empty()) {
        std::size_t length = script.size();
        if (script.size() >= 2)
            length = 2 + (((static_cast<std::uint8_t>(script[0]) & 0x7Fu) << 8) |
                          static_cast<std::uint8_t>(script[1]));
        frames.push_back(script.substr(0, length));
        script.remove_prefix(frames.back().size());
    }
    return frames;
}

// The remote's side of the socket. Every M_GOT of ours must name a file whole in the inbound
// directory (under its own name or another): the remote deletes its copy on it.
class Remote {
public:
    Remote(UniqueFd far, std::string incoming, pid_t session)
        : far_(std::move(far))
        , incoming_(std::move(incoming))
        , session_(session)
    {
    }

    void Play(std::string_view script)
    {
        bool answering = false;
        for (std::string_view frame : Frames(script)) {
            const bool answer = IsAnswer(frame);
            if (answer && !answering && !AwaitOurTurnEnded())
                return;
            answering = answer;
            // sendto and recvfrom: the remote's own calls stay outside the failures, which count
            // read, recv, write and send.
            if (::sendto(far_.Get(), frame.data(), frame.size(), MSG_NOSIGNAL, nullptr, 0) !=
                static_cast<ssize_t>(frame.size()))
                return;
        }
        if (!AwaitOurTurnEnded())
            return;
        ::shutdown(far_.Get(), SHUT_WR);
        pollfd wait{far_.Get(), POLLIN, 0};
        while (::poll(&wait, 1, 10000) > 0 && TakeOurs()) {
        }
    }

private:
    // Reads what our side sent so far; false once it closed.
    bool TakeOurs()
    {
        std::uint8_t buffer[64 * 1024];
        for (;;) {
            ssize_t got =
                ::recvfrom(far_.Get(), buffer, sizeof buffer, MSG_DONTWAIT, nullptr, nullptr);
            if (got <= 0)
                return got < 0 && errno == EAGAIN;
            ours_.Feed({buffer, static_cast<std::size_t>(got)});
            binkp::Frame frame;
            while (ours_.Next(frame) == binkp::FrameStatus::Complete) {
                if (frame.isCommand && frame.command == static_cast<int>(binkp::Command::Got))
                    CheckHeld(binkp::ArgumentText(frame));
            }
        }
    }

    void CheckHeld(std::string_view got) const
    {
        std::optional<binkp::FileArgs> args = binkp::ParseFileArgs(got, false);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(incoming_, error)) {
            if (args && entry.is_regular_file() &&
                entry.file_size() == static_cast<std::uintmax_t>(args->size))
                return;
        }
        std::fprintf(stderr, "M_GOT %.*s for a file not held\n", static_cast<int>(got.size()),
                     got.data());
        std::abort();
    }

    // Until our side has read everything sent and waits for more; false once it closed.
    bool AwaitOurTurnEnded()
    {
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            if (!TakeOurs())
                return false;
            int unread = 0;
            if (::ioctl(far_.Get(), SIOCOUTQ, &unread) != 0)
                return false;
            if ((unread == 0 && Sleeping(session_)) || std::chrono::steady_clock::now() > giveUp)
                return TakeOurs();
            std::this_thread::sleep_for(20us);
        }
    }

    UniqueFd far_;
    std::string incoming_;
    pid_t session_;
    binkp::FrameReader ours_;
};

// A file of ours is marked sent only when the remote confirmed it with M_GOT.
void CheckSentMarks(const RecordList<SendListEntry>& sendList, std::string_view script)
{
    std::vector<binkp::FileArgs> confirmed;
    binkp::FrameReader reader;
    reader.Feed({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
    binkp::Frame frame;
    while (reader.Next(frame) == binkp::FrameStatus::Complete) {
        if (!frame.isCommand || frame.command != static_cast<int>(binkp::Command::Got))
            continue;
        if (std::optional<binkp::FileArgs> args =
                binkp::ParseFileArgs(binkp::ArgumentText(frame), false))
            confirmed.push_back(*args);
    }
    for (const SendListEntry& entry : sendList) {
        const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(entry.path));
        const bool got = std::any_of(confirmed.begin(), confirmed.end(), [&](const auto& args) {
            return args.name == name && args.size == size && args.time == kOutboundTime;
        });
        if (entry.sent != 0 && !got) {
            std::fprintf(stderr, "%s marked sent without M_GOT\n", entry.path.c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingWindowPort windows;
    const std::string directory = StartExchangeRun("/tmp/tw-binkp-exchange-fuzz-XXXXXX", windows);
    const std::string incoming = directory + "/in/";
    if (size < kHeaderBytes || size > 128 * 1024)
        return 0;

    std::string remote;
    if ((data[0] & 1) != 0) {
        binkp::AppendCommand(remote, binkp::Command::Nul,
                             (data[0] & 2) != 0 ? "VER fuzz/1 binkp/1.0" : "VER fuzz/1 binkp/1.1");
        binkp::AppendCommand(remote, binkp::Command::Adr, "2:280/1@fidonet");
        binkp::AppendCommand(remote, binkp::Command::Ok, "secure");
    }
    remote.append(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    RecordList<SendListEntry> sendList;
    FillSendList(sendList, directory, (data[0] >> 2) & 3);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    const int buffer = 4 * 1024 * 1024; // neither side ever waits to write
    for (int fd : pair) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    const std::optional<Fault> fault = FaultFromBytes(
        std::span<const std::uint8_t, kFaultPlanBytes>(data + 1, kFaultPlanBytes), pair[0]);
    std::thread player(
        [&remote, far = UniqueFd(pair[1]), &incoming, session = ::gettid()]() mutable {
            Remote(std::move(far), incoming, session).Play(remote);
        });
    {
        static const std::atomic<bool> never{false};
        binkp::LocalSystem local;
        local.addresses = {"2:280/1.5"};
        local.password = "SECRET";
        binkp::SessionLimits limits{2s, 2s};
        binkp::Session session(UniqueFd(pair[0]), local, NetAddress{2, 280, 1, 0}, limits, never,
                               true);
        if (fault)
            ArmFault(*fault);
        binkp::RemoteSystem system;
        if (session.Handshake(system) == binkp::HandshakeOutcome::Success)
            (void)session.Exchange(sendList, incoming);
        DisarmFaults();
    }
    player.join();
    CheckSentMarks(sendList, remote);
    return 0;
}
