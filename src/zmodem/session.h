#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "frame_reader.h"
#include "frame_writer.h"
#include "port.h"
#include "protocol.h"
#include "zmodem.h"

namespace zmodem {

// What a wait for a header came to.
enum class HeaderWait {
    Received,
    Failed, // time-out or damaged header: the caller may try again
    Fatal,  // carrier lost or the remote aborted
};

// What sender and receiver share: the line, the callbacks, encoding and status reports.
class Session {
public:
    Session(const CallRecord& record, TransferCallbacks& callbacks);

protected:
    void Report(StatusCode code, std::initializer_list<std::int64_t> values = {},
                std::string_view text = {});
    // Writes everything queued in out_; reports a line that takes nothing for a whole time-out.
    [[nodiscard]] IoResult Flush() { return FlushDownTo(0); }
    // Writes what the line takes now and waits only while more than backlog bytes stay queued,
    // so that encoding goes on while the line is busy.
    [[nodiscard]] IoResult FlushDownTo(std::size_t backlog);
    // Drops what is queued and not written yet.
    void DiscardQueued();
    [[nodiscard]] IoResult SendHexHeader(const Header& header);
    void QueueBinaryHeader(const Header& header);
    // Waits for the next header and reports what arrived or went wrong.
    [[nodiscard]] HeaderWait AwaitHeader(ReceivedHeader& received);
    [[nodiscard]] HeaderWait AwaitHeader(ReceivedHeader& received,
                                         std::chrono::milliseconds timeout);
    // Reports what a header hunt came to, as AwaitHeader does.
    [[nodiscard]] HeaderWait ReportHeaderStatus(ReadStatus status, const ReceivedHeader& received,
                                                std::chrono::milliseconds waited);
    // Reports a status that ends the batch: carrier loss or the remote's abort.
    void ReportFatal(ReadStatus status);
    // Tells the other side to stop: the CAN sequence.
    void SendAbort();
    void ReportCheckMethod(CrcKind crc);
    [[nodiscard]] std::chrono::milliseconds Timeout() const { return timeout_; }
    // File data moved further than before in this batch (or a file ended).
    void NoteProgress() { lastProgressMove_ = std::chrono::steady_clock::now(); }
    // True, once reported, when no file data moved for the stall limit: whatever the remote
    // keeps saying, the batch ends.
    [[nodiscard]] bool IsStalled();

    const CallRecord& record_;
    TransferCallbacks& callbacks_;
    Port port_;
    std::chrono::milliseconds timeout_;
    std::vector<std::uint8_t> out_; // queued for the line; the first outSent_ bytes went out
    std::size_t outSent_ = 0;
    EscapeTable escape_;
    CrcKind crc_ = CrcKind::Crc16;
    bool carrierLost_ = false;

private:
    int reportedCheckMethod_ = 0;
    std::chrono::steady_clock::time_point lastProgressMove_ = std::chrono::steady_clock::now();
};

[[nodiscard]] std::int64_t CheckMethodValue(CrcKind crc);

} // namespace zmodem
