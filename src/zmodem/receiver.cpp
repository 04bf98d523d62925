#include "receiver.h"

#include <algorithm>
#include <string_view>

namespace zmodem {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr std::size_t kLongestAcceptedSubpacket = 8192; // what other senders may use
constexpr std::size_t kWriteBatchSize = 64 * 1024;      // received bytes handed over at once
// A request the sender missed is repeated after this much quiet or unwanted data; a sender
// stuck in a subpacket (its frame end damaged) shows up as this much quiet too.
constexpr auto kRepeatInterval = std::chrono::milliseconds(1000);
// An answer to a waiting frame end goes out at once, but not twice in this time: old data may
// hold many of them.
constexpr auto kRepeatGap = std::chrono::milliseconds(200);
// Unwanted data is skipped in pieces of this size, so that the clock is looked at in between.
constexpr std::size_t kStalePiece = 4096;
constexpr std::size_t kLongestAttention = 32; // the Attn field holds at most 32 bytes

} // namespace

Receiver::Receiver(const CallRecord& record, TransferCallbacks& callbacks)
    : Session(record, callbacks)
    , maxSubpacket_(std::max<std::size_t>(record.maxBlockSize, kLongestAcceptedSubpacket))
{
    subpacket_.data.reserve(maxSubpacket_);
    incoming_.data.reserve(kWriteBatchSize + maxSubpacket_);
}

TransferResult Receiver::Run()
{
    ReceiveState state = ReceiveState::SendInit;
    while (state != ReceiveState::Done && state != ReceiveState::Failed)
        state = IsStalled() ? ReceiveState::Failed : Step(state);
    if (state == ReceiveState::Done)
        return TransferResult::Success;
    if (fileOpen_)
        EndFile(false);
    SendAbort();
    return TransferResult::Failure;
}

ReceiveState Receiver::Step(ReceiveState state)
{
    switch (state) {
    case ReceiveState::SendInit: return SendInit();
    case ReceiveState::AwaitFile: return AwaitFile();
    case ReceiveState::AwaitData: return AwaitData();
    case ReceiveState::ReadData: return ReadData();
    case ReceiveState::Finish: return Finish();
    case ReceiveState::Done:
    case ReceiveState::Failed: return state;
    }
    return ReceiveState::Failed;
}

bool Receiver::CountError() { return ++errors_ <= record_.retryLimit; }

Header Receiver::InitHeader() const
{
    std::uint8_t flags = kCanFullDuplex | kCanOverlapIo | kCanCrc32;
    if (record_.escapeControl)
        flags |= kEscapeControl;
    return MakeFlagsHeader(FrameType::Zrinit, flags);
}

ReceiveState Receiver::SendInit()
{
    if (SendHexHeader(InitHeader()) != IoResult::Ok)
        return ReceiveState::Failed;
    StartWaiting();
    return ReceiveState::AwaitFile;
}

void Receiver::StartWaiting()
{
    lastRequest_ = std::chrono::steady_clock::now();
    failAt_ = lastRequest_ + Timeout();
}

std::chrono::milliseconds Receiver::QuietLimit() const
{
    return std::min(Timeout(), std::chrono::milliseconds(kRepeatInterval));
}

bool Receiver::RepeatRequest(const Header& request, Repeat repeat)
{
    auto now = std::chrono::steady_clock::now();
    if (repeat == Repeat::UnlessJustSent && now - lastRequest_ < kRepeatGap)
        return true;
    lastRequest_ = now;
    if (static_cast<FrameType>(request.type) == FrameType::Zrpos)
        out_.insert(out_.end(), attention_.begin(), attention_.end());
    return SendHexHeader(request) == IoResult::Ok;
}

HeaderWait Receiver::AwaitAnswer(const Header& request, ReceivedHeader& received)
{
    using std::chrono::milliseconds;
    // A position request is repeated after a short quiet. A ZRINIT is repeated early only when
    // something damaged came since: a sender between files may simply be busy, and ifcico takes
    // a ZRINIT it did not wait for as the start of a new batch.
    const bool isPositionRequest = static_cast<FrameType>(request.type) == FrameType::Zrpos;
    bool damaged = false;
    for (;;) {
        if (IsStalled())
            return HeaderWait::Fatal;
        auto now = std::chrono::steady_clock::now();
        if (now >= failAt_) {
            Report(StatusCode::Timeout, {Timeout().count() / 1000});
            if (!CountError())
                return HeaderWait::Failed;
            failAt_ = now + Timeout();
            if (!RepeatRequest(request))
                return HeaderWait::Fatal;
            damaged = false;
            continue;
        }
        auto repeatAt = isPositionRequest || damaged ? lastRequest_ + QuietLimit() : failAt_;
        if (now >= repeatAt) {
            if (!RepeatRequest(request))
                return HeaderWait::Fatal;
            damaged = false;
            continue;
        }
        auto wait = std::chrono::duration_cast<milliseconds>(std::min(failAt_, repeatAt) - now);
        ReadStatus status = ReadHeader(port_, std::max(wait, milliseconds(1)), kStalePiece,
                                       received, FrameEnds::Stop);
        switch (status) {
        case ReadStatus::Timeout: continue;
        case ReadStatus::Garbage: damaged = true; continue;
        case ReadStatus::AnswerWanted: // the sender waits for a word on data we did not take
            if (!RepeatRequest(request))
                return HeaderWait::Fatal;
            continue;
        case ReadStatus::CrcError:
        case ReadStatus::BadHex:
        case ReadStatus::BadEscape:
        case ReadStatus::TooLong:
            (void)ReportHeaderStatus(status, received, wait);
            damaged = true;
            continue;
        case ReadStatus::Ok:
        case ReadStatus::Aborted:
        case ReadStatus::CarrierLost: return ReportHeaderStatus(status, received, wait);
        }
        return HeaderWait::Fatal;
    }
}

ReceiveState Receiver::AwaitFile()
{
    ReceivedHeader received;
    HeaderWait wait = AwaitAnswer(InitHeader(), received);
    if (wait != HeaderWait::Received)
        return ReceiveState::Failed;
    const Header& header = received.header;
    auto type = static_cast<FrameType>(header.type);
    // Anything but a file or the end counts, so that a remote repeating itself cannot hold us.
    if (type != FrameType::Zfile && type != FrameType::Zfin && !CountError())
        return ReceiveState::Failed;
    switch (type) {
    case FrameType::Zrqinit: return ReceiveState::SendInit;
    case FrameType::Zsinit: return TakeInit(received);
    case FrameType::Zfile: return TakeFile(received);
    case FrameType::Zfin:
        if (anyOffer_ || !IsFollowedByHeader())
            return ReceiveState::Finish;
        Report(StatusCode::UnexpectedHeader, {header.type + 1, HeaderPosition(header)});
        return ReceiveState::AwaitFile;
    case FrameType::Zcommand: return TakeCommand(received);
    case FrameType::Zabort:
    case FrameType::Zcan:
    case FrameType::Zferr: Report(StatusCode::RemoteAborted); return ReceiveState::Failed;
    case FrameType::Zeof: // the sender missed our ZRINIT after the last file
        Report(StatusCode::UnexpectedHeader, {header.type + 1, HeaderPosition(header)});
        return ReceiveState::SendInit;
    case FrameType::Zdata: // data of a file we skipped: say so again
        Report(StatusCode::UnexpectedHeader, {header.type + 1, HeaderPosition(header)});
        return SendHexHeader(MakePositionHeader(FrameType::Zskip, 0)) == IoResult::Ok
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    default: break;
    }
    Report(StatusCode::UnexpectedHeader, {header.type + 1, HeaderPosition(header)});
    return ReceiveState::AwaitFile;
}

bool Receiver::ReportSubpacketError(ReadStatus status, std::size_t length, CrcKind crc,
                                    std::chrono::milliseconds waited)
{
    switch (status) {
    case ReadStatus::Ok: return true;
    case ReadStatus::Timeout: Report(StatusCode::Timeout, {waited.count() / 1000}); break;
    case ReadStatus::CrcError: Report(StatusCode::ChecksumError, {CheckMethodValue(crc)}); break;
    case ReadStatus::BadEscape: Report(StatusCode::InvalidEscape); break;
    case ReadStatus::TooLong:
        Report(StatusCode::SubpacketTooLong, {static_cast<std::int64_t>(length)});
        break;
    case ReadStatus::BadHex:
    case ReadStatus::Garbage:
    case ReadStatus::AnswerWanted: break;
    case ReadStatus::Aborted:
    case ReadStatus::CarrierLost: ReportFatal(status); return false;
    }
    return CountError();
}

ReceiveState Receiver::TakeInit(const ReceivedHeader& received)
{
    ReadStatus status = ReadInfo(received.crc);
    if (status != ReadStatus::Ok) {
        if (!ReportSubpacketError(status, subpacket_.length, received.crc, Timeout()))
            return ReceiveState::Failed;
        return SendHexHeader(MakePositionHeader(FrameType::Znak, 0)) == IoResult::Ok
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    }
    std::uint8_t flags = HeaderZf0(received.header);
    Report(StatusCode::InfoFrameEnd, {static_cast<std::uint8_t>(subpacket_.end) - 'h' + 1});
    // Break (0xDD) and pause (0xDE) in it cannot be sent as bytes; they are left out.
    const std::vector<std::uint8_t>& given = subpacket_.data;
    auto fieldEnd =
        given.begin() + static_cast<std::ptrdiff_t>(std::min(given.size(), kLongestAttention));
    attention_.assign(given.begin(), std::find(given.begin(), fieldEnd, 0));
    std::erase_if(attention_, [](std::uint8_t byte) { return byte == 0xDD || byte == 0xDE; });
    Report(StatusCode::SenderEscapes, {flags});
    if (flags & kSenderEscapeControl)
        escape_ = MakeEscapeTable(true);
    return SendHexHeader(MakePositionHeader(FrameType::Zack, 0)) == IoResult::Ok
               ? ReceiveState::AwaitFile
               : ReceiveState::Failed;
}

ReceiveState Receiver::TakeCommand(const ReceivedHeader& received)
{
    ReadStatus status = ReadInfo(received.crc);
    if (status != ReadStatus::Ok)
        return ReportSubpacketError(status, subpacket_.length, received.crc, Timeout())
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    std::string_view command(reinterpret_cast<const char*>(subpacket_.data.data()),
                             subpacket_.length);
    command = command.substr(0, std::min(command.find('\0'), command.size()));
    Report(StatusCode::CommandIgnored, {}, command);
    // We run no commands for the remote; a non-zero completion code says it did not happen.
    return SendHexHeader(MakePositionHeader(FrameType::Zcompl, 1)) == IoResult::Ok
               ? ReceiveState::AwaitFile
               : ReceiveState::Failed;
}

ReceiveState Receiver::TakeFile(const ReceivedHeader& received)
{
    ReadStatus status = ReadInfo(received.crc);
    if (status != ReadStatus::Ok) {
        if (!ReportSubpacketError(status, subpacket_.length, received.crc, Timeout()))
            return ReceiveState::Failed;
        return SendHexHeader(MakePositionHeader(FrameType::Znak, 0)) == IoResult::Ok
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    }
    return OfferFile(received);
}

bool Receiver::IsOfferOfCurrentFile() const
{
    FileInfo info;
    return DecodeFileInfo(subpacket_.data, info) != FileInfoResult::Invalid &&
           info.name == offeredName_;
}

// The file information has been read into subpacket_.
ReceiveState Receiver::OfferFile(const ReceivedHeader& received)
{
    errors_ = 0;
    dataCrc_ = received.crc;
    ReportCheckMethod(received.crc);
    Report(StatusCode::InfoFrameEnd, {static_cast<std::uint8_t>(subpacket_.end) - 'h' + 1});
    FileInfo info;
    FileInfoResult result = DecodeFileInfo(subpacket_.data, info);
    if (result == FileInfoResult::Invalid) {
        Report(StatusCode::InvalidFileInfo);
        Report(StatusCode::FileSkipped);
        return SendHexHeader(MakePositionHeader(FrameType::Zskip, 0)) == IoResult::Ok
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    }
    if (result == FileInfoResult::NonStandard)
        Report(StatusCode::NonStandardFileInfo);
    if (info.serial != 0)
        Report(StatusCode::SerialNumber, {info.serial});
    const Header& header = received.header;
    FileOptions options{HeaderZf0(header), HeaderZf1(header), HeaderZf2(header)};
    std::int64_t offset = 0;
    offeredName_ = info.name; // the callback may change the name it is given
    anyOffer_ = true;
    ReceiveFileResult take = callbacks_.ReceiveFileCallback(
        info.name, info.size, info.fileTime, info.filesLeft, info.bytesLeft, options, offset);
    if (take == ReceiveFileResult::CannotOpen)
        return ReceiveState::Failed;
    if (info.name.empty()) {
        Report(StatusCode::FileSkipped);
        return SendHexHeader(MakePositionHeader(FrameType::Zskip, 0)) == IoResult::Ok
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    }
    file_ = info;
    fileOpen_ = true;
    retransmissions_ = 0;
    // The offset comes from our own side, but it must still fit a ZModem position.
    position_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(offset, 0, kMaxFileSize));
    startPosition_ = position_;
    if (position_ > 0) {
        Report(StatusCode::CrashRecovery, {position_});
        if (callbacks_.SeekCallback(position_) != 0) {
            Report(StatusCode::EngineError, {1, 1, position_, 0});
            return ReceiveState::Failed;
        }
    }
    lastProgress_ = std::chrono::steady_clock::now();
    nonDataHeaders_ = 0;
    // On a pseudo-terminal the sender shares our settings and may have changed them by now.
    port_.MakeTransparent();
    return RequestPosition();
}

ReceiveState Receiver::RequestPosition()
{
    if (SendHexHeader(MakePositionHeader(FrameType::Zrpos, position_)) != IoResult::Ok)
        return ReceiveState::Failed;
    StartWaiting();
    return ReceiveState::AwaitData;
}

ReceiveState Receiver::RequestPositionAfterError()
{
    out_.insert(out_.end(), attention_.begin(), attention_.end());
    return RequestPosition();
}

ReceiveState Receiver::AwaitData()
{
    const Header request = MakePositionHeader(FrameType::Zrpos, position_);
    for (;;) {
        ReceivedHeader received;
        HeaderWait wait = AwaitAnswer(request, received);
        if (wait != HeaderWait::Received)
            return ReceiveState::Failed;
        const Header& header = received.header;
        std::uint32_t position = HeaderPosition(header);
        auto type = static_cast<FrameType>(header.type);
        if (type != FrameType::Zdata && ++nonDataHeaders_ > record_.retryLimit) {
            Report(StatusCode::TooManyHeaders);
            return ReceiveState::Failed;
        }
        switch (type) {
        case FrameType::Zdata:
            nonDataHeaders_ = 0;
            if (position != position_) {
                // Old data still on its way, or a sender that missed our request: skipped
                // while we hunt on, and asked again if it goes on.
                Report(StatusCode::UnexpectedHeader, {header.type + 1, position});
                continue;
            }
            dataCrc_ = received.crc;
            ReportCheckMethod(received.crc);
            return ReceiveState::ReadData;
        case FrameType::Zeof:
            if (position != position_) {
                // The sender reached the end without hearing us and now waits for an answer.
                Report(StatusCode::PhonyEof);
                if (!RepeatRequest(request, Repeat::Always))
                    return ReceiveState::Failed;
                continue;
            }
            if (!WritePending())
                return ReceiveState::Failed;
            ReportProgress(true);
            Report(StatusCode::TransferDone);
            return EndFile(true) ? ReceiveState::SendInit : ReceiveState::Failed;
        case FrameType::Zfile: {
            ReadStatus status = ReadInfo(received.crc);
            if (status != ReadStatus::Ok)
                return ReportSubpacketError(status, subpacket_.length, received.crc, Timeout())
                           ? RequestPosition()
                           : ReceiveState::Failed;
            if (IsOfferOfCurrentFile()) // the sender missed our ZRPOS
                return RequestPosition();
            // The sender has given up this file (it may have taken our ZRPOS for a ZSKIP) and
            // offers the next one: its data must not land in this file.
            Report(StatusCode::UnexpectedHeader, {header.type + 1, position});
            EndFile(false);
            return OfferFile(received);
        }
        case FrameType::Zfin: EndFile(false); return ReceiveState::Finish;
        case FrameType::Zabort:
        case FrameType::Zcan:
        case FrameType::Zferr: Report(StatusCode::RemoteAborted); return ReceiveState::Failed;
        default: break;
        }
        Report(StatusCode::UnexpectedHeader, {header.type + 1, position});
    }
}

ReceiveState Receiver::ReadData()
{
    for (;;) {
        ReadStatus status = ReadSubpacket(port_, QuietLimit(), dataCrc_, maxSubpacket_,
                                          record_.escapeControl, incoming_);
        if (status != ReadStatus::Ok) {
            if (status != ReadStatus::Aborted && status != ReadStatus::CarrierLost)
                Report(StatusCode::InvalidPacket, {position_});
            if (!ReportSubpacketError(status, incoming_.length, dataCrc_, QuietLimit()))
                return ReceiveState::Failed;
            ++retransmissions_;
            return RequestPositionAfterError();
        }
        if (incoming_.unescapedControl >= 0)
            Report(StatusCode::UnescapedControl, {incoming_.unescapedControl});
        if (position_ + static_cast<std::uint64_t>(incoming_.length) > kMaxFileSize) {
            Report(StatusCode::InvalidPacket, {position_});
            return ReceiveState::Failed;
        }
        position_ += static_cast<std::uint32_t>(incoming_.length);
        if (incoming_.length > 0)
            NoteProgress();
        else if (IsStalled())
            return ReceiveState::Failed;
        if (incoming_.data.size() >= kWriteBatchSize && !WritePending())
            return ReceiveState::Failed;
        errors_ = 0;
        FrameEnd end = incoming_.end;
        Report(StatusCode::DataFrameEnd, {static_cast<std::uint8_t>(end) - 'h' + 1});
        ReportProgress(false);
        if (end == FrameEnd::Zcrcq || end == FrameEnd::Zcrcw) {
            // What we acknowledge must be in the file.
            if (!WritePending())
                return ReceiveState::Failed;
            if (SendHexHeader(MakePositionHeader(FrameType::Zack, position_)) != IoResult::Ok)
                return ReceiveState::Failed;
        }
        if (end == FrameEnd::Zcrce || end == FrameEnd::Zcrcw) {
            StartWaiting();
            return ReceiveState::AwaitData;
        }
    }
}

void Receiver::ReportProgress(bool force)
{
    auto now = std::chrono::steady_clock::now();
    if (!force && now - lastProgress_ < kProgressInterval)
        return;
    lastProgress_ = now;
    Report(StatusCode::Progress, {position_});
}

bool Receiver::WritePending()
{
    if (incoming_.data.empty())
        return true;
    WriteResult result = callbacks_.WriteCallback(incoming_.data);
    incoming_.data.clear();
    if (result == WriteResult::Written)
        return true;
    Report(StatusCode::EngineError, {3, 1, position_, 0});
    return false;
}

ReadStatus Receiver::ReadInfo(CrcKind crc)
{
    subpacket_.data.clear();
    return ReadSubpacket(port_, Timeout(), crc, maxSubpacket_, false, subpacket_);
}

bool Receiver::EndFile(bool success)
{
    NoteProgress();
    // A failed file keeps what arrived intact, so that it can be resumed.
    if (!success)
        (void)WritePending();
    fileOpen_ = false;
    return callbacks_.FileDoneCallback(file_.name, file_.fileTime, retransmissions_, success,
                                       position_ - startPosition_) == 0;
}

bool Receiver::IsFollowedByHeader()
{
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(record_.finalWaitMs);
    for (;;) {
        std::span<const std::uint8_t> buffered = port_.Buffered();
        if (std::find(buffered.begin(), buffered.end(), kZpad) != buffered.end())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || port_.Fill(left) != IoResult::Ok)
            return false;
    }
}

ReceiveState Receiver::Finish()
{
    if (SendHexHeader(MakePositionHeader(FrameType::Zfin, 0)) != IoResult::Ok)
        return ReceiveState::Failed;
    // The sender's "OO" is a courtesy that a pty may lose; wait for it only briefly.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(record_.finalWaitMs);
    int seen = 0;
    while (seen < 2) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        std::span<const std::uint8_t> buffered = port_.Buffered();
        if (buffered.empty()) {
            if (port_.Fill(left) != IoResult::Ok)
                break;
            continue;
        }
        if (buffered.front() == kZpad) {
            // A sender that begins a batch now never ended one: we took an old ZFIN.
            ReceivedHeader received;
            if (ReadHeader(port_, left, kStalePiece, received) == ReadStatus::Ok &&
                static_cast<FrameType>(received.header.type) != FrameType::Zfin) {
                Report(StatusCode::UnexpectedHeader,
                       {received.header.type + 1, HeaderPosition(received.header)});
                return ReceiveState::Failed;
            }
            continue;
        }
        if (buffered.front() == 'O')
            ++seen;
        port_.Consume(1);
    }
    return ReceiveState::Done;
}

} // namespace zmodem
