#include "session.h"

#include <algorithm>
#include <array>

namespace zmodem {
namespace {

// Bytes without a header that count as one failed wait; more than a streaming sender may still
// have in flight after we asked it to go back.
constexpr std::size_t kGarbageLimit = 1024 * 1024;

} // namespace

std::int64_t CheckMethodValue(CrcKind crc) { return crc == CrcKind::Crc32 ? 3 : 2; }

Session::Session(const CallRecord& record, TransferCallbacks& callbacks)
    : record_(record)
    , callbacks_(callbacks)
    , port_(record.portFd, record.cutFd)
    , timeout_(std::max(record.timeoutMs, 1))
    , escape_(MakeEscapeTable(false))
{
    out_.reserve(128 * 1024);
}

void Session::Report(StatusCode code, std::initializer_list<std::int64_t> values,
                     std::string_view text)
{
    std::array<std::int64_t, 10> slots{};
    std::size_t count = std::min(values.size(), slots.size());
    std::copy_n(values.begin(), count, slots.begin());
    callbacks_.StatusCallback(code, std::span<const std::int64_t>(slots.data(), count), text);
}

IoResult Session::FlushDownTo(std::size_t backlog)
{
    std::size_t written = 0;
    IoResult result = port_.Write(std::span<const std::uint8_t>(out_).subspan(outSent_), backlog,
                                  written, timeout_);
    outSent_ += written;
    if (result != IoResult::Ok || outSent_ == out_.size()) {
        DiscardQueued();
    } else if (outSent_ >= out_.size() / 2) {
        // Keeps the queue from growing while the line never quite catches up.
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outSent_));
        outSent_ = 0;
    }
    if (result == IoResult::Timeout)
        Report(StatusCode::CannotSendBlock);
    if (result == IoResult::CarrierLost && !carrierLost_) {
        carrierLost_ = true;
        Report(StatusCode::CarrierLost);
    }
    return result;
}

void Session::DiscardQueued()
{
    out_.clear();
    outSent_ = 0;
}

IoResult Session::SendHexHeader(const Header& header)
{
    AppendHexHeader(out_, header);
    return Flush();
}

void Session::QueueBinaryHeader(const Header& header)
{
    AppendBinaryHeader(out_, header, crc_, escape_);
}

void Session::ReportFatal(ReadStatus status)
{
    if (status == ReadStatus::Aborted) {
        Report(StatusCode::RemoteAborted);
        return;
    }
    if (!carrierLost_) {
        carrierLost_ = true;
        Report(StatusCode::CarrierLost);
    }
}

HeaderWait Session::AwaitHeader(ReceivedHeader& received)
{
    return AwaitHeader(received, timeout_);
}

HeaderWait Session::AwaitHeader(ReceivedHeader& received, std::chrono::milliseconds timeout)
{
    return ReportHeaderStatus(ReadHeader(port_, timeout, kGarbageLimit, received), received,
                              timeout);
}

HeaderWait Session::ReportHeaderStatus(ReadStatus status, const ReceivedHeader& received,
                                       std::chrono::milliseconds waited)
{
    switch (status) {
    case ReadStatus::Ok:
        Report(
            StatusCode::HeaderReceived,
            {received.header.type + 1, static_cast<std::int32_t>(HeaderPosition(received.header))});
        return HeaderWait::Received;
    case ReadStatus::Timeout:
        Report(StatusCode::Timeout, {waited.count() / 1000});
        return HeaderWait::Failed;
    case ReadStatus::CrcError:
        Report(StatusCode::HeaderCrcError, {CheckMethodValue(received.crc)});
        return HeaderWait::Failed;
    case ReadStatus::BadHex: Report(StatusCode::InvalidHexHeader); return HeaderWait::Failed;
    case ReadStatus::BadEscape: Report(StatusCode::InvalidEscape); return HeaderWait::Failed;
    case ReadStatus::TooLong:
    case ReadStatus::Garbage:
    case ReadStatus::AnswerWanted: return HeaderWait::Failed;
    case ReadStatus::Aborted:
    case ReadStatus::CarrierLost: ReportFatal(status); return HeaderWait::Fatal;
    }
    return HeaderWait::Fatal;
}

void Session::SendAbort()
{
    if (carrierLost_)
        return;
    DiscardQueued();
    out_.insert(out_.end(), 8, kZdle);
    out_.insert(out_.end(), 8, 0x08);
    (void)port_.Write(out_, timeout_);
    DiscardQueued();
}

bool Session::IsStalled()
{
    auto still = std::chrono::steady_clock::now() - lastProgressMove_;
    if (still < std::chrono::milliseconds(record_.stallLimitMs))
        return false;
    Report(StatusCode::Timeout, {std::chrono::duration_cast<std::chrono::seconds>(still).count()});
    return true;
}

void Session::ReportCheckMethod(CrcKind crc)
{
    int method = static_cast<int>(CheckMethodValue(crc));
    if (method == reportedCheckMethod_)
        return;
    reportedCheckMethod_ = method;
    Report(StatusCode::CheckMethod, {method});
}

} // namespace zmodem
