// Runs the program's side of one ZModem batch (the transfer driver: our files from the send list,
// the remote's stored in in/ by the inbound rules) with the input as everything the remote says,
// and one read, write, seek, flush or rename failing where the input says.
//
// Input: byte 0 bit 0 makes us the sender, bits 1-2 are how many of our files the send list holds
// (fuzz/session/outbound_files.h), bit 3 turns the debug lines on; bytes 1-3 the failure
// (fuzz/session/fault_plan.h); the rest is the remote's line, as zmodem/fuzz_line.h reads it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/configuration.h"
#include "core/send_list.h"
#include "fault_plan.h"
#include "fuzz_line.h"
#include "outbound_files.h"
#include "platform/recording_window_port.h"
#include "platform/unique_fd.h"
#include "session/transfer_driver.h"
#include "session/transfer_message.h"

namespace {

constexpr std::size_t kHeaderBytes = 1 + kFaultPlanBytes;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingWindowPort windows;
    const std::string directory = StartExchangeRun("/tmp/tw-zmodem-exchange-fuzz-XXXXXX", windows);
    const std::string incoming = directory + "/in/";
    if (size < kHeaderBytes || size > 128 * 1024)
        return 0;

    Configuration config{};
    config.dirIncoming = incoming;
    config.optionDebugZModem = (data[0] >> 3) & 1;
    RecordList<SendListEntry> sendList;
    FillSendList(sendList, directory, (data[0] >> 1) & 3);
    const std::vector<std::uint8_t> line = LineBytes(data + kHeaderBytes, size - kHeaderBytes);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    UniqueFd ours(pair[0]);
    UniqueFd far(pair[1]);
    const int buffer = 4 * 1024 * 1024; // the whole line and all we say fit
    ::setsockopt(far.Get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(ours.Get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (!line.empty() && ::send(far.Get(), line.data(), line.size(), MSG_NOSIGNAL) !=
                             static_cast<ssize_t>(line.size()))
        std::abort();
    ::shutdown(far.Get(), SHUT_WR); // the remote says nothing more: the batch must end now

    TransferDriver driver(config, sendList);
    zmodem::CallRecord record;
    record.direction = (data[0] & 1) != 0 ? zmodem::Direction::Send : zmodem::Direction::Receive;
    record.portFd = ours.Get();
    record.callbacks = &driver;
    record.timeoutMs = 50;
    record.retryLimit = 3;
    record.finalWaitMs = 10;
    if (const std::optional<Fault> fault = FaultFromBytes(
            std::span<const std::uint8_t, kFaultPlanBytes>(data + 1, kFaultPlanBytes), ours.Get()))
        ArmFault(*fault);
    (void)zmodem::Transfer(record);
    DisarmFaults();
    return 0;
}
