#include "receiver.h"

#include <algorithm>
#include <string_view>

namespace zmodem {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr std::size_t kLongestAcceptedSubpacket = 8192; // what other senders may use
constexpr std::size_t kWriteBatchSize = 64 * 1024;      // received bytes handed over at once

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
        state = Step(state);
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

ReceiveState Receiver::SendInit()
{
    std::uint8_t flags = kCanFullDuplex | kCanOverlapIo | kCanCrc32;
    if (record_.escapeControl)
        flags |= kEscapeControl;
    if (SendHexHeader(MakeFlagsHeader(FrameType::Zrinit, flags)) != IoResult::Ok)
        return ReceiveState::Failed;
    return ReceiveState::AwaitFile;
}

ReceiveState Receiver::AwaitFile()
{
    ReceivedHeader received;
    HeaderWait wait = AwaitHeader(received);
    if (wait == HeaderWait::Fatal)
        return ReceiveState::Failed;
    if (wait == HeaderWait::Failed)
        return CountError() ? ReceiveState::SendInit : ReceiveState::Failed;
    const Header& header = received.header;
    auto type = static_cast<FrameType>(header.type);
    // Anything but a file or the end counts, so that a remote repeating itself cannot hold us.
    if (type != FrameType::Zfile && type != FrameType::Zfin && !CountError())
        return ReceiveState::Failed;
    switch (type) {
    case FrameType::Zrqinit: return ReceiveState::SendInit;
    case FrameType::Zsinit: return TakeInit(received);
    case FrameType::Zfile: return TakeFile(received);
    case FrameType::Zfin: return ReceiveState::Finish;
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

bool Receiver::ReportSubpacketError(ReadStatus status, std::size_t length, CrcKind crc)
{
    switch (status) {
    case ReadStatus::Ok: return true;
    case ReadStatus::Timeout: Report(StatusCode::Timeout, {Timeout().count() / 1000}); break;
    case ReadStatus::CrcError: Report(StatusCode::ChecksumError, {CheckMethodValue(crc)}); break;
    case ReadStatus::BadEscape: Report(StatusCode::InvalidEscape); break;
    case ReadStatus::TooLong:
        Report(StatusCode::SubpacketTooLong, {static_cast<std::int64_t>(length)});
        break;
    case ReadStatus::BadHex:
    case ReadStatus::Garbage: break;
    case ReadStatus::Aborted:
    case ReadStatus::CarrierLost: ReportFatal(status); return false;
    }
    return CountError();
}

ReceiveState Receiver::TakeInit(const ReceivedHeader& received)
{
    ReadStatus status = ReadInfo(received.crc);
    if (status != ReadStatus::Ok) {
        if (!ReportSubpacketError(status, subpacket_.length, received.crc))
            return ReceiveState::Failed;
        return SendHexHeader(MakePositionHeader(FrameType::Znak, 0)) == IoResult::Ok
                   ? ReceiveState::AwaitFile
                   : ReceiveState::Failed;
    }
    std::uint8_t flags = HeaderZf0(received.header);
    Report(StatusCode::InfoFrameEnd, {static_cast<std::uint8_t>(subpacket_.end) - 'h' + 1});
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
        return ReportSubpacketError(status, subpacket_.length, received.crc)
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
        if (!ReportSubpacketError(status, subpacket_.length, received.crc))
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
    return ReceiveState::AwaitData;
}

ReceiveState Receiver::AwaitData()
{
    ReceivedHeader received;
    HeaderWait wait = AwaitHeader(received);
    if (wait == HeaderWait::Fatal)
        return ReceiveState::Failed;
    if (wait == HeaderWait::Failed)
        return CountError() ? RequestPosition() : ReceiveState::Failed;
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
            // Data we did not ask for; it is skipped while we hunt for the next header.
            Report(StatusCode::UnexpectedHeader, {header.type + 1, position});
            return CountError() ? RequestPosition() : ReceiveState::Failed;
        }
        dataCrc_ = received.crc;
        ReportCheckMethod(received.crc);
        return ReceiveState::ReadData;
    case FrameType::Zeof:
        if (position != position_) {
            Report(StatusCode::PhonyEof);
            return CountError() ? ReceiveState::AwaitData : ReceiveState::Failed;
        }
        if (!WritePending())
            return ReceiveState::Failed;
        ReportProgress(true);
        Report(StatusCode::TransferDone);
        return EndFile(true) ? ReceiveState::SendInit : ReceiveState::Failed;
    case FrameType::Zfile: {
        ReadStatus status = ReadInfo(received.crc);
        if (status != ReadStatus::Ok)
            return ReportSubpacketError(status, subpacket_.length, received.crc)
                       ? RequestPosition()
                       : ReceiveState::Failed;
        if (IsOfferOfCurrentFile()) // the sender missed our ZRPOS
            return RequestPosition();
        // The sender has given up this file (it may have taken our ZRPOS for a ZSKIP) and offers
        // the next one: its data must not land in this file.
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
    return ReceiveState::AwaitData;
}

ReceiveState Receiver::ReadData()
{
    for (;;) {
        ReadStatus status = ReadSubpacket(port_, Timeout(), dataCrc_, maxSubpacket_,
                                          record_.escapeControl, incoming_);
        if (status != ReadStatus::Ok) {
            if (status != ReadStatus::Aborted && status != ReadStatus::CarrierLost)
                Report(StatusCode::InvalidPacket, {position_});
            if (!ReportSubpacketError(status, incoming_.length, dataCrc_))
                return ReceiveState::Failed;
            ++retransmissions_;
            return RequestPosition();
        }
        if (incoming_.unescapedControl >= 0)
            Report(StatusCode::UnescapedControl, {incoming_.unescapedControl});
        if (position_ + static_cast<std::uint64_t>(incoming_.length) > kMaxFileSize) {
            Report(StatusCode::InvalidPacket, {position_});
            return ReceiveState::Failed;
        }
        position_ += static_cast<std::uint32_t>(incoming_.length);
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
        if (end == FrameEnd::Zcrce || end == FrameEnd::Zcrcw)
            return ReceiveState::AwaitData;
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
    // A failed file keeps what arrived intact, so that it can be resumed.
    if (!success)
        (void)WritePending();
    fileOpen_ = false;
    return callbacks_.FileDoneCallback(file_.name, file_.fileTime, retransmissions_, success,
                                       position_ - startPosition_) == 0;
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
        std::uint8_t byte = 0;
        if (left.count() <= 0 || port_.ReadByte(byte, left) != IoResult::Ok)
            break;
        if (byte == 'O')
            ++seen;
    }
    return ReceiveState::Done;
}

} // namespace zmodem
