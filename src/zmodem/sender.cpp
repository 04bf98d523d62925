/*
 * Sends a batch of files over ZModem through a state machine: Run passes the current state to
 * Step, and the handler for that state returns the next one, naming its own state again to repeat
 * a request. SendData puts a file on the line either as a stream limited by a window or in
 * segments that each wait for an answer. What the receiver says meanwhile goes through
 * HandleDataAnswer, and AfterAnswer turns the outcome into a state. Restarts go through GoBack,
 * which moves position_ (the end of the data queued) and acknowledged_ (the end of the data
 * confirmed) back together before SendData opens a new frame.
 */
#include "sender.h"

#include <algorithm>

namespace zmodem {
namespace {

constexpr std::size_t kBacklog = 64 * 1024;       // bytes left queued while the line is busy
constexpr std::size_t kReadAheadSize = 64 * 1024; // file bytes fetched with one read
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// A header that has begun in the reverse channel arrives in one piece; don't stall on noise.
constexpr auto kReverseHeaderTimeout = std::chrono::milliseconds(1000);
constexpr std::size_t kSmallestBlock = 32;
constexpr std::size_t kLargestBlock = 32 * 1024;
constexpr std::uint32_t kSmallestWindow = 4096;
constexpr std::size_t kSmallestBlockLimit = 256; // the shortest subpackets a bad line brings
// A request repeated this soon after our restart may answer old data still on the line.
constexpr auto kRepeatHold = std::chrono::milliseconds(500);
// Answers that old data explains are no errors, but a remote giving nothing else must still end
// the batch.
constexpr int kMaxStaleAnswers = 64;
// Quiet this long while the receiver owes us an answer means it missed something: we act at
// once, and count a failed try only for each whole time-out of quiet.
constexpr auto kAnswerQuiet = std::chrono::milliseconds(1000);

// ZFIN counts as an abort because ending the batch is the sender's part; before our own ZFIN it
// means the receiver is leaving. Finish, where ZFIN is the wanted answer, does not use this test.
[[nodiscard]] bool IsAbort(FrameType type)
{
    return type == FrameType::Zabort || type == FrameType::Zfin || type == FrameType::Zcan ||
           type == FrameType::Zferr;
}

} // namespace

// LongestBlock reads record_, so this initialiser relies on the Session base having set it
// already.
Sender::Sender(const CallRecord& record, TransferCallbacks& callbacks)
    : Session(record, callbacks)
    , blockSize_(record.blockSize)
    , blockLimit_(LongestBlock())
{
}

// Keeps the configured maximum between 32 and 32768 bytes: a setting of 0 gives 32, one of 100000
// gives 32768. The lower end matters to SendData, whose clamp needs an upper bound of at least
// kSmallestBlock.
std::size_t Sender::LongestBlock() const
{
    return std::clamp<std::size_t>(record_.maxBlockSize, kSmallestBlock, kLargestBlock);
}

TransferResult Sender::Run()
{
    SendState state = SendState::RequestInit;
    // The stall test comes before each step, so a remote that keeps the states changing without
    // getting anywhere still ends the batch.
    while (state != SendState::Done && state != SendState::Failed)
        state = IsStalled() ? SendState::Failed : Step(state);
    if (state == SendState::Done)
        return TransferResult::Success;
    // A file still open here was cut short. It is reported as failed before the abort goes out, so
    // that an accepted NextFileCallback gets its FileDoneCallback on this path too.
    if (fileOpen_)
        EndFile(false);
    SendAbort();
    return TransferResult::Failure;
}

SendState Sender::Step(SendState state)
{
    switch (state) {
    case SendState::RequestInit: return RequestInit();
    case SendState::AwaitInit: return AwaitInit();
    case SendState::SendOptions: return SendOptions();
    case SendState::NextFile: return NextFile();
    case SendState::OfferFile: return OfferFile();
    case SendState::SendData: return SendData();
    case SendState::AwaitEofAnswer: return AwaitEofAnswer();
    case SendState::Finish: return Finish();
    case SendState::Done:
    case SendState::Failed: return state;
    }
    return SendState::Failed;
}

// With a retryLimit of 3, three errors are tolerated and the fourth returns false. The count is
// shared by the states and goes back to 0 when the exchange moves on, for instance on ZRINIT, on a
// new file or on a restart at a new position.
bool Sender::CountError() { return ++errors_ <= record_.retryLimit; }

SendState Sender::RequestInit()
{
    // "rz\r" starts a receiver on a remote shell; a ZModem receiver skips it.
    out_.insert(out_.end(), {'r', 'z', '\r'});
    AppendHexHeader(out_, MakePositionHeader(FrameType::Zrqinit, 0));
    return Flush() == IoResult::Ok ? SendState::AwaitInit : SendState::Failed;
}

// Waits for the receiver's ZRINIT and derives the CRC, the escaping and the flow control from it.
// Silence leads back to RequestInit and so repeats the request; a wrong header costs a try but
// only continues the wait.
SendState Sender::AwaitInit()
{
    ReceivedHeader received;
    HeaderWait wait = AwaitHeader(received);
    if (wait == HeaderWait::Fatal)
        return SendState::Failed;
    if (wait == HeaderWait::Failed)
        return CountError() ? SendState::RequestInit : SendState::Failed;
    const Header& header = received.header;
    auto type = static_cast<FrameType>(header.type);
    // The challenge is answered by returning its own four data bytes in a ZACK. Only the type is
    // changed, then the wait for ZRINIT goes on.
    if (type == FrameType::Zchallenge) {
        Header answer = header;
        answer.type = static_cast<std::uint8_t>(FrameType::Zack);
        return SendHexHeader(answer) == IoResult::Ok ? SendState::AwaitInit : SendState::Failed;
    }
    if (type != FrameType::Zrinit) {
        Report(StatusCode::UnexpectedHeader, {header.type + 1, HeaderPosition(header)});
        if (IsAbort(type)) {
            Report(StatusCode::RemoteAborted);
            return SendState::Failed;
        }
        return CountError() ? SendState::AwaitInit : SendState::Failed;
    }
    errors_ = 0;
    receiverFlags_ = HeaderZf0(header);
    // The first two data bytes give the receiver's buffer size, low byte first: 0x00 and 0x04 make
    // 1024. Zero means that it sets no limit.
    std::uint32_t bufferSize = header.data[0] | header.data[1] << 8;
    crc_ = (receiverFlags_ & kCanCrc32) ? CrcKind::Crc32 : CrcKind::Crc16;
    Report(StatusCode::ReceiverCapabilities, {receiverFlags_});
    ReportCheckMethod(crc_);
    if ((receiverFlags_ & kEscapeControl) || record_.escapeControl)
        escape_ = MakeEscapeTable(true);
    // Streaming needs a receiver that can send while it receives, can write to disk meanwhile and
    // has no buffer limit. Failing one of these, data goes out in segments.
    bool streams =
        (receiverFlags_ & kCanFullDuplex) && (receiverFlags_ & kCanOverlapIo) && bufferSize == 0;
    if (streams) {
        // A segment_ of 0 is the mark for streaming that the rest of the code tests.
        segment_ = 0;
        window_ = fullWindow_ = std::max(record_.windowSize, kSmallestWindow);
        Report(StatusCode::WindowSize, {window_});
    } else {
        // Without a stated buffer size the longest subpacket serves as the segment. It is at least
        // 1, since 0 would switch to streaming.
        segment_ = bufferSize != 0 ? bufferSize : std::max<std::uint32_t>(record_.maxBlockSize, 1);
        Report(StatusCode::WindowSize, {segment_});
    }
    // ZSINIT is sent only when our own settings ask for escaped control characters. If just the
    // receiver asked, using the escape table is enough.
    return record_.escapeControl ? SendState::SendOptions : SendState::NextFile;
}

SendState Sender::SendOptions()
{
    QueueBinaryHeader(MakeFlagsHeader(FrameType::Zsinit, kSenderEscapeControl));
    // The subpacket of a ZSINIT is the Attn string; a lone terminating zero declares it empty.
    const std::uint8_t noAttention[] = {0};
    AppendSubpacket(out_, noAttention, FrameEnd::Zcrcw, crc_, escape_);
    if (Flush() != IoResult::Ok)
        return SendState::Failed;
    for (;;) {
        ReceivedHeader received;
        HeaderWait wait = AwaitHeader(received);
        if (wait == HeaderWait::Fatal)
            return SendState::Failed;
        // Returning SendOptions sends the whole ZSINIT again, whereas an unexpected header further
        // down only uses up a try and keeps waiting for the ZACK.
        if (wait == HeaderWait::Failed)
            return CountError() ? SendState::SendOptions : SendState::Failed;
        auto type = static_cast<FrameType>(received.header.type);
        if (type == FrameType::Zack) {
            errors_ = 0;
            return SendState::NextFile;
        }
        if (IsAbort(type)) {
            Report(StatusCode::RemoteAborted);
            return SendState::Failed;
        }
        if (!CountError())
            return SendState::Failed;
    }
}

// Fetches the next file from the program and resets what belongs to a single file. An empty name
// ends the batch. lateEofAnswers_, window_ and blockLimit_ are left alone: answers to the last
// file's ZEOF may still be on their way, and the line is as good or bad as it was.
SendState Sender::NextFile()
{
    std::string name;
    std::int64_t size = 0;
    std::int64_t fileTime = 0;
    std::uint32_t fileMode = 0;
    std::int64_t filesLeft = 0;
    std::int64_t bytesLeft = 0;
    options_ = FileOptions{};
    callbacks_.NextFileCallback(name, size, fileTime, fileMode, filesLeft, bytesLeft, options_);
    if (name.empty())
        return SendState::Finish;
    file_ = FileInfo{name, size, fileTime, fileMode, 0, filesLeft, bytesLeft};
    fileOpen_ = true;
    position_ = startPosition_ = acknowledged_ = furthest_ = cleanSince_ = 0;
    staleAnswers_ = 0;
    readAhead_.clear();
    readBegin_ = 0;
    retransmissions_ = 0;
    // No restart has happened in this file yet.
    lastReposition_ = -1;
    resyncPending_ = false;
    errors_ = 0;
    strayInits_ = 0;
    lastProgress_ = std::chrono::steady_clock::now();
    // Positions travel as 32-bit values, so a size outside the range is refused before the offer.
    // The file is closed as failed and the batch goes on with the next one.
    if (size < 0 || size > kMaxFileSize) {
        Report(StatusCode::InvalidFileInfo);
        EndFile(false);
        return SendState::NextFile;
    }
    return SendState::OfferFile;
}

// Sends ZFILE with the file information and waits until the receiver names a start position or
// skips the file. Returning OfferFile repeats the offer; continuing the loop waits on without
// sending.
SendState Sender::OfferFile()
{
    std::uint8_t conversion = options_.conversion != 0 ? options_.conversion : kConversionBinary;
    QueueBinaryHeader(
        MakeFlagsHeader(FrameType::Zfile, conversion, options_.management, options_.transport));
    AppendSubpacket(out_, EncodeFileInfo(file_), FrameEnd::Zcrcw, crc_, escape_);
    if (Flush() != IoResult::Ok)
        return SendState::Failed;
    for (;;) {
        ReceivedHeader received;
        HeaderWait wait = AwaitHeader(received);
        if (wait == HeaderWait::Fatal)
            return SendState::Failed;
        if (wait == HeaderWait::Failed)
            return CountError() ? SendState::OfferFile : SendState::Failed;
        const Header& header = received.header;
        std::uint32_t position = HeaderPosition(header);
        auto type = static_cast<FrameType>(header.type);
        if (type == FrameType::Zrpos || type == FrameType::Zskip)
            lateEofAnswers_ = 0; // they all came before this answer to our offer
        switch (type) {
        case FrameType::Zrpos:
            // A position equal to the size is accepted: SendData then finds nothing to read and
            // goes straight to ZEOF.
            if (position > file_.size) {
                // The receiver claims more than the file holds; it cannot be resumed there.
                Report(StatusCode::UnexpectedHeader, {header.type + 1, position});
                return CountError() ? SendState::OfferFile : SendState::Failed;
            }
            errors_ = 0;
            if (position > 0) {
                Report(StatusCode::CrashRecovery, {position});
                if (!SeekFile(position))
                    return SendState::Failed;
            }
            // Bytes before the resume point count as confirmed, and startPosition_ keeps them out
            // of the total given to FileDoneCallback: a resume at 1000 of 5000 bytes reports 4000.
            position_ = startPosition_ = acknowledged_ = cleanSince_ = position;
            blockSize_ = record_.blockSize;
            return SendState::SendData;
        case FrameType::Zskip:
            Report(StatusCode::FileSkipped);
            EndFile(false);
            return SendState::NextFile;
        case FrameType::Zrinit: // the answer to our ZRQINIT may come twice
            // Answers owed to ZEOFs of the previous file are used up first. After those, one more
            // ZRINIT is free, and each further one costs a try and repeats the offer.
            if (IsLateEofAnswer())
                continue;
            if (++strayInits_ > 1)
                return CountError() ? SendState::OfferFile : SendState::Failed;
            continue;
        case FrameType::Znak: return CountError() ? SendState::OfferFile : SendState::Failed;
        // A ZACK is no answer to an offer, so it costs a try, but it is not reported as
        // unexpected.
        case FrameType::Zack: break;
        default: Report(StatusCode::UnexpectedHeader, {header.type + 1, position}); break;
        }
        if (IsAbort(type)) {
            Report(StatusCode::RemoteAborted);
            return SendState::Failed;
        }
        if (!CountError())
            return SendState::Failed;
    }
}

// Fills block with exactly length bytes unless the file ends first, so a short block is the last
// and an empty one means the end; false is kept for a failed read. If 200 bytes are left in
// readAhead_ and 1024 are wanted, it takes the 200, reads again and takes 824.
bool Sender::ReadBlock(std::size_t length, std::vector<std::uint8_t>& block)
{
    block.clear();
    while (block.size() < length) {
        if (readBegin_ == readAhead_.size()) {
            readAhead_.resize(kReadAheadSize);
            readBegin_ = 0;
            std::size_t count = 0;
            int result = callbacks_.ReadCallback(readAhead_, count);
            // A count above the buffer's size cannot be true, and accepting it would send bytes
            // that were never read.
            if (result != 0 || count > kReadAheadSize) {
                Report(StatusCode::EngineError,
                       {2, result, position_, static_cast<std::int64_t>(count)});
                readAhead_.clear();
                return false;
            }
            // At the end of the file this leaves the buffer empty with readBegin_ at 0, so the
            // next call asks ReadCallback again. The callback must therefore be able to report 0
            // more than once.
            readAhead_.resize(count);
            if (count == 0)
                return true; // the end of the file
        }
        std::size_t take = std::min(length - block.size(), readAhead_.size() - readBegin_);
        auto from = readAhead_.begin() + static_cast<std::ptrdiff_t>(readBegin_);
        block.insert(block.end(), from, from + static_cast<std::ptrdiff_t>(take));
        readBegin_ += take;
    }
    return true;
}

// The bytes read ahead belong to the old position and must go, or ReadBlock would deliver them as
// data of the new one.
bool Sender::SeekFile(std::uint32_t position)
{
    readAhead_.clear();
    readBegin_ = 0;
    if (callbacks_.SeekCallback(position) == 0)
        return true;
    Report(StatusCode::EngineError, {1, 1, position, 0});
    return false;
}

// Each ZEOF may draw a ZRINIT of its own, so they are counted. If two were sent, the first ZRINIT
// completes the file and the second arrives during the next offer or Finish, where IsLateEofAnswer
// recognises it.
void Sender::QueueEof()
{
    QueueBinaryHeader(MakePositionHeader(FrameType::Zeof, position_));
    ++lateEofAnswers_;
}

bool Sender::IsLateEofAnswer()
{
    if (lateEofAnswers_ == 0)
        return false;
    --lateEofAnswers_;
    return true;
}

// Sends the file from position_ until its end, a restart or a failure. It reads one block ahead:
// block_ is what goes out now, and nextBlock_ tells whether it is the last, which must be known
// when the subpacket's end marker is chosen. An empty file needs no ZDATA and goes straight to
// ZEOF.
SendState Sender::SendData()
{
    std::size_t largest = blockLimit_;
    blockSize_ = std::clamp(blockSize_, kSmallestBlock, largest);
    if (!ReadBlock(blockSize_, block_))
        return SendState::Failed;
    if (block_.empty()) {
        QueueEof();
        return Flush() == IoResult::Ok ? SendState::AwaitEofAnswer : SendState::Failed;
    }
    QueueBinaryHeader(MakePositionHeader(FrameType::Zdata, position_));
    // Four confirmations are requested per window, so that the window can move on before it is
    // full: with 65536 bytes, one is due after each 16384 or more.
    std::uint32_t ackSpacing = std::max<std::uint32_t>(window_ / 4, 1);
    std::uint32_t nextAckRequest = position_ + ackSpacing;
    std::uint32_t segmentEnd = position_ + segment_;
    for (;;) {
        // Blocks double while the frame runs, for example 1024, 2048, 4096, up to the limit.
        blockSize_ = std::min(blockSize_ * 2, largest);
        if (!ReadBlock(blockSize_, nextBlock_))
            return SendState::Failed;
        // Added in 64 bits, because a 32-bit sum could wrap and slip past the size check.
        std::uint64_t after = position_ + static_cast<std::uint64_t>(block_.size());
        if (after > static_cast<std::uint64_t>(kMaxFileSize)) {
            Report(StatusCode::EngineError, {2, 0, position_, 0});
            return SendState::Failed;
        }
        // ZCRCG lets data run on, ZCRCE closes the frame at the end of the file, ZCRCW closes it
        // and waits for an answer, and ZCRCQ asks for an answer while data runs on. The end of the
        // file is tested first because a ZEOF follows it at once.
        FrameEnd end = FrameEnd::Zcrcg;
        if (nextBlock_.empty()) {
            end = FrameEnd::Zcrce;
        } else if (segment_ != 0 && after >= segmentEnd) {
            end = FrameEnd::Zcrcw;
        } else if (segment_ == 0 && after >= nextAckRequest) {
            end = FrameEnd::Zcrcq;
            nextAckRequest = static_cast<std::uint32_t>(after) + ackSpacing;
        }
        AppendSubpacket(out_, block_, end, crc_, escape_);
        position_ = static_cast<std::uint32_t>(after);
        // Only ground not covered before is noted as progress; data sent again after a restart is
        // not.
        if (position_ > furthest_) {
            furthest_ = position_;
            NoteProgress();
        }
        if (end == FrameEnd::Zcrce) {
            QueueEof();
            return Flush() == IoResult::Ok ? SendState::AwaitEofAnswer : SendState::Failed;
        }
        if (end == FrameEnd::Zcrcw) {
            if (Flush() != IoResult::Ok)
                return SendState::Failed;
            // Continue says only that a header was dealt with. An answer for less than the whole
            // segment moves acknowledged_ and the wait goes on.
            while (acknowledged_ != position_) {
                Answer answer = AwaitDataAnswer();
                if (answer != Answer::Continue)
                    return AfterAnswer(answer);
            }
            segmentEnd = position_ + segment_;
            // ZCRCW ended the frame, so the next subpacket needs a new ZDATA header.
            QueueBinaryHeader(MakePositionHeader(FrameType::Zdata, position_));
        } else {
            // Leaving part of the output queued keeps the line busy while the next block is read
            // and encoded.
            if (FlushDownTo(kBacklog) != IoResult::Ok)
                return SendState::Failed;
            ReportProgress(false);
            Answer answer = CheckReverseChannel();
            if (answer != Answer::Continue)
                return AfterAnswer(answer);
        }
        // Waits while too much is unconfirmed: with a window of 4096, position 10000 and 5000
        // confirmed, 5000 bytes are open, and an answer for 6000 lets data flow again. The
        // subtraction cannot wrap, as acknowledged_ never passes position_.
        while (segment_ == 0 && position_ - acknowledged_ > window_) {
            // The receiver cannot confirm what is still in our queue, so that must go out before
            // the wait.
            if (!out_.empty() && Flush() != IoResult::Ok)
                return SendState::Failed;
            Answer answer = AwaitDataAnswer();
            if (answer != Answer::Continue)
                return AfterAnswer(answer);
        }
        std::swap(block_, nextBlock_);
    }
}

SendState Sender::AfterAnswer(Answer answer)
{
    switch (answer) {
    case Answer::Continue:
    case Answer::Restart: return SendState::SendData;
    case Answer::Skip:
        Report(StatusCode::FileSkipped);
        EndFile(false);
        return SendState::NextFile;
    case Answer::Done:
        (void)IsLateEofAnswer(); // this answer was due to one of them
        // Forced, so that the final position is reported even if the last report was a moment ago.
        ReportProgress(true);
        Report(StatusCode::TransferDone);
        EndFile(true);
        return SendState::NextFile;
    case Answer::Fail: return SendState::Failed;
    }
    return SendState::Failed;
}

std::chrono::milliseconds Sender::QuietLimit() const
{
    return std::min(Timeout(), std::chrono::milliseconds(kAnswerQuiet));
}

// Adds up short waits until they make a whole time-out. With a time-out of 10 seconds and a limit
// of 1 second, nine quiet waits are free and the tenth costs one try.
bool Sender::CountQuiet()
{
    quiet_ += QuietLimit();
    if (quiet_ < Timeout())
        return true;
    quiet_ = std::chrono::milliseconds(0);
    return CountError();
}

// Waits for one header and passes it on. Continue does not mean that everything is confirmed, so
// callers test their own condition again.
Sender::Answer Sender::AwaitDataAnswer()
{
    ReceivedHeader received;
    HeaderWait wait = AwaitHeader(received, QuietLimit());
    if (wait == HeaderWait::Fatal)
        return Answer::Fail;
    if (wait == HeaderWait::Received) {
        quiet_ = std::chrono::milliseconds(0);
        return HandleDataAnswer(received.header);
    }
    // Nothing came back: send again from what the receiver confirmed last.
    if (!CountQuiet())
        return Answer::Fail;
    return GoBack(acknowledged_) ? Answer::Restart : Answer::Fail;
}

// Looks for answers between subpackets without waiting when there are none. Bytes before a
// possible header start are dropped as noise, and a header that fails to arrive costs no try,
// since data is still flowing. ZDLE is also the CAN character, so the start of a cancel sequence
// is not skipped.
Sender::Answer Sender::CheckReverseChannel()
{
    IoResult result = port_.FillNow();
    if (result == IoResult::CarrierLost) {
        ReportFatal(ReadStatus::CarrierLost);
        return Answer::Fail;
    }
    for (;;) {
        std::span<const std::uint8_t> buffered = port_.Buffered();
        auto start = std::find_if(buffered.begin(), buffered.end(),
                                  [](std::uint8_t byte) { return byte == kZpad || byte == kZdle; });
        port_.Consume(static_cast<std::size_t>(start - buffered.begin()));
        if (start == buffered.end())
            return Answer::Continue;
        ReceivedHeader received;
        HeaderWait wait = AwaitHeader(received, std::min(Timeout(), kReverseHeaderTimeout));
        if (wait == HeaderWait::Fatal)
            return Answer::Fail;
        if (wait == HeaderWait::Failed)
            return Answer::Continue;
        Answer answer = HandleDataAnswer(received.header);
        if (answer != Answer::Continue)
            return answer;
    }
}

bool Sender::IsExcusedAsStale() { return ++staleAnswers_ <= kMaxStaleAnswers; }

// Judges one header received while file data is under way. Continue means carry on, and Restart
// means that GoBack has already moved the file and the positions, so the caller must leave its
// loop and enter SendData anew.
Sender::Answer Sender::HandleDataAnswer(const Header& header)
{
    std::uint32_t position = HeaderPosition(header);
    auto type = static_cast<FrameType>(header.type);
    switch (type) {
    case FrameType::Zack:
        if (position > lastReposition_)
            resyncPending_ = false;
        // Confirmation only moves forward and never past what was queued since the last restart.
        // After going back from 9000 to 4000 and sending up to 6000, a late answer for 8000 fails
        // this test but lies within furthest_, so it can be excused as old.
        if (position > acknowledged_ && position <= position_) {
            acknowledged_ = position;
            staleAnswers_ = 0;
            WidenWindowWhenClean();
            return Answer::Continue;
        }
        // An answer to data sent before we went back.
        if (position <= furthest_ && IsExcusedAsStale())
            return Answer::Continue;
        return CountError() ? Answer::Continue : Answer::Fail;
    case FrameType::Zrpos:
        if (position > furthest_)
            break; // a position we never sent
        // Asked again at once: the receiver may have thrown our restart away, or it answers
        // old data still on the line. Going back costs little; only a remote that never stops
        // counts against the retries.
        if (resyncPending_ && position == lastReposition_ &&
            std::chrono::steady_clock::now() - lastRestart_ < kRepeatHold && IsExcusedAsStale())
            return GoBack(position) ? Answer::Restart : Answer::Fail;
        return Reposition(position) ? Answer::Restart : Answer::Fail;
    // A ZNAK names no position to go back to, so the last confirmed one is used.
    case FrameType::Znak: return Reposition(acknowledged_) ? Answer::Restart : Answer::Fail;
    case FrameType::Zskip: return Answer::Skip;
    case FrameType::Zrinit:
        if (position_ == file_.size)
            return Answer::Done; // the receiver has it all and missed only our ZEOF
        break;
    default:
        if (IsAbort(type)) {
            Report(StatusCode::RemoteAborted);
            return Answer::Fail;
        }
        break;
    }
    Report(StatusCode::UnexpectedHeader, {header.type + 1, position});
    return CountError() ? Answer::Continue : Answer::Fail;
}

// Less data in flight wastes less after each error on a noisy line, and shorter subpackets get
// through more often: as the classic senders do, window and subpacket length shrink with every
// restart and grow again after a clean stretch (two windows, or one segment).
void Sender::NarrowWindow(std::uint32_t position)
{
    // The clean stretch that lets the limits grow again starts over at the restart point.
    cleanSince_ = position;
    // Halves the limit but stops at 256: 1024 becomes 512, then 256 and stays there. A limit
    // already below 256, say 128, is kept rather than raised.
    blockLimit_ = std::max(blockLimit_ / 2, std::min(blockLimit_, kSmallestBlockLimit));
    if (segment_ != 0 || window_ == kSmallestWindow)
        return;
    window_ = std::max(window_ / 2, kSmallestWindow);
    Report(StatusCode::WindowSize, {window_});
}

// Called after each new confirmation. With a window of 8192, 16384 confirmed bytes since the last
// restart or widening double the window, up to fullWindow_. With segments only the subpacket limit
// grows.
void Sender::WidenWindowWhenClean()
{
    std::uint32_t stretch = segment_ != 0 ? segment_ : 2 * window_;
    if (acknowledged_ - cleanSince_ < stretch)
        return;
    cleanSince_ = acknowledged_;
    blockLimit_ = std::min(blockLimit_ * 2, LongestBlock());
    if (segment_ != 0 || window_ == fullWindow_)
        return;
    window_ = std::min(window_ * 2, fullWindow_);
    Report(StatusCode::WindowSize, {window_});
}

// Restarts for a request of the receiver. The retry limit applies to restarts in a row at one
// position; a different position clears the count.
bool Sender::Reposition(std::uint32_t position)
{
    // The same position asked for again and again means the line never gets it through.
    if (position == lastReposition_) {
        if (!CountError())
            return false;
    } else {
        errors_ = 0;
    }
    return GoBack(position);
}

// Prepares sending again from position, with a narrower window and shorter subpackets; the caller
// then returns to SendData. furthest_ stays as it is, so that late answers to the earlier data are
// still recognised.
bool Sender::GoBack(std::uint32_t position)
{
    lastReposition_ = position;
    ++retransmissions_;
    NarrowWindow(position);
    resyncPending_ = true;
    lastRestart_ = std::chrono::steady_clock::now();
    // Output still queued belongs to the old position and would otherwise reach the line ahead of
    // the new ZDATA.
    DiscardQueued();
    if (!SeekFile(position))
        return false;
    position_ = acknowledged_ = position;
    lateEofAnswers_ = 0; // ZEOFs sent before now are answered with a position request
    blockSize_ = std::min<std::size_t>(record_.retryBlockSize, blockLimit_);
    // Whatever the receiver said before now answers data we are about to send again.
    while (port_.FillNow() == IoResult::Ok)
        port_.DiscardBuffered();
    // If the first FillNow brings nothing, the loop body never runs, and bytes buffered earlier
    // are still there to be dropped.
    port_.DiscardBuffered();
    return true;
}

SendState Sender::AwaitEofAnswer()
{
    for (;;) {
        // This loop can run long without returning to Run, so it makes the stall test itself.
        if (IsStalled())
            return SendState::Failed;
        ReceivedHeader received;
        HeaderWait wait = AwaitHeader(received, QuietLimit());
        if (wait == HeaderWait::Fatal)
            return SendState::Failed;
        if (wait == HeaderWait::Failed) {
            if (!CountQuiet())
                return SendState::Failed;
            if (resyncPending_) // the receiver never got our restart
                return GoBack(acknowledged_) ? SendState::SendData : SendState::Failed;
            // No restart is in doubt, so the ZEOF or its answer may simply be lost, and repeating
            // the ZEOF is enough.
            QueueEof();
            if (Flush() != IoResult::Ok)
                return SendState::Failed;
            continue;
        }
        quiet_ = std::chrono::milliseconds(0);
        const Header& header = received.header;
        auto type = static_cast<FrameType>(header.type);
        // Tested before HandleDataAnswer, which accepts ZRINIT only when position_ equals the
        // announced size. A file that turned out longer or shorter than announced is completed
        // here as well.
        if (type == FrameType::Zrinit)
            return AfterAnswer(Answer::Done);
        Answer answer = HandleDataAnswer(header);
        if (answer != Answer::Continue)
            return AfterAnswer(answer);
    }
}

void Sender::ReportProgress(bool force)
{
    auto now = std::chrono::steady_clock::now();
    if (!force && now - lastProgress_ < kProgressInterval)
        return;
    lastProgress_ = now;
    Report(StatusCode::Progress, {position_});
}

// Closes the current file towards the program. Clearing fileOpen_ keeps Run from reporting the
// same file again if the batch fails later.
void Sender::EndFile(bool success)
{
    NoteProgress();
    fileOpen_ = false;
    callbacks_.FileDoneCallback(file_.name, file_.fileTime, retransmissions_, success,
                                position_ - startPosition_);
}

// Ends the batch: sends ZFIN, waits for the receiver's ZFIN and signs off with "OO". Silence leads
// back here to send ZFIN again.
SendState Sender::Finish()
{
    if (SendHexHeader(MakePositionHeader(FrameType::Zfin, 0)) != IoResult::Ok)
        return SendState::Failed;
    for (;;) {
        ReceivedHeader received;
        HeaderWait wait = AwaitHeader(received);
        if (wait == HeaderWait::Fatal)
            return SendState::Failed;
        if (wait == HeaderWait::Failed)
            return CountError() ? SendState::Finish : SendState::Failed;
        auto type = static_cast<FrameType>(received.header.type);
        if (type == FrameType::Zfin) {
            out_.insert(out_.end(), {'O', 'O'});
            return Flush() == IoResult::Ok ? SendState::Done : SendState::Failed;
        }
        // This must come before the next test, or a late answer to the last ZEOF would pass for a
        // lost ZFIN and cost a try.
        if (type == FrameType::Zrinit && IsLateEofAnswer())
            continue;
        if (type == FrameType::Zrinit) // our ZFIN was lost
            return CountError() ? SendState::Finish : SendState::Failed;
        if (!CountError())
            return SendState::Failed;
    }
}

} // namespace zmodem
