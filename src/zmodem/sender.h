#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "file_info.h"
#include "session.h"

namespace zmodem {

enum class SendState {
    RequestInit,
    AwaitInit,
    SendOptions,
    NextFile,
    OfferFile,
    SendData,
    AwaitEofAnswer,
    Finish,
    Done,
    Failed
};

// Sends one batch: every file NextFileCallback hands over, then ZFIN and "OO".
class Sender : private Session {
public:
    Sender(const CallRecord& record, TransferCallbacks& callbacks);
    [[nodiscard]] TransferResult Run();

private:
    // What a header from the receiver means for the data stream.
    enum class Answer { Continue, Restart, Skip, Done, Fail };

    [[nodiscard]] SendState Step(SendState state);
    [[nodiscard]] SendState RequestInit();
    [[nodiscard]] SendState AwaitInit();
    [[nodiscard]] SendState SendOptions();
    [[nodiscard]] SendState NextFile();
    [[nodiscard]] SendState OfferFile();
    [[nodiscard]] SendState SendData();
    [[nodiscard]] SendState AwaitEofAnswer();
    [[nodiscard]] SendState Finish();

    [[nodiscard]] SendState AfterAnswer(Answer answer);
    [[nodiscard]] Answer HandleDataAnswer(const Header& header);
    [[nodiscard]] Answer CheckReverseChannel();
    [[nodiscard]] Answer AwaitDataAnswer();
    // Goes back to where the receiver asks; false when it asked for it too often.
    [[nodiscard]] bool Reposition(std::uint32_t position);
    // Sends again from position, for whatever reason.
    [[nodiscard]] bool GoBack(std::uint32_t position);
    [[nodiscard]] std::chrono::milliseconds QuietLimit() const;
    // Counts quiet waits; false when a failed try that ended the batch was among them.
    [[nodiscard]] bool CountQuiet();
    // True while answers explained by old data are still within their allowance.
    [[nodiscard]] bool IsExcusedAsStale();
    void NarrowWindow(std::uint32_t position);
    [[nodiscard]] std::size_t LongestBlock() const;
    void WidenWindowWhenClean();
    // The next length bytes of the file (fewer at its end), read ahead in large pieces.
    [[nodiscard]] bool ReadBlock(std::size_t length, std::vector<std::uint8_t>& block);
    // Moves the file to position and drops what was read ahead.
    [[nodiscard]] bool SeekFile(std::uint32_t position);
    [[nodiscard]] bool CountError();
    // True for a ZRINIT that answers one of our repeated ZEOFs; it is then accounted for.
    [[nodiscard]] bool IsLateEofAnswer();
    void QueueEof();
    void EndFile(bool success);
    void ReportProgress(bool force);

    std::uint8_t receiverFlags_ = 0;
    std::uint32_t segment_ = 0; // bytes between ZCRCW waits; 0 = streaming with a window
    std::uint32_t window_ = 0;
    std::uint32_t fullWindow_ = 0;
    std::uint32_t cleanSince_ = 0; // where the stretch without a restart began
    std::size_t blockSize_;
    std::size_t blockLimit_; // the longest subpacket while the line is this bad
    int errors_ = 0;
    int strayInits_ = 0;
    // ZRINITs still due for ZEOFs we repeated while the line held the first: a slow line
    // brings them after we have moved on, and they confirm nothing new.
    int lateEofAnswers_ = 0;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> nextBlock_;
    std::vector<std::uint8_t> readAhead_;
    std::size_t readBegin_ = 0;
    // The file being sent.
    bool fileOpen_ = false;
    FileInfo file_;
    FileOptions options_;
    std::uint32_t position_ = 0;
    std::uint32_t startPosition_ = 0;
    std::uint32_t acknowledged_ = 0;
    std::uint32_t furthest_ = 0; // the furthest position sent of the file so far
    std::int64_t retransmissions_ = 0;
    std::int64_t lastReposition_ = -1;
    bool resyncPending_ = false; // we went back and the receiver has not confirmed it yet
    std::chrono::steady_clock::time_point lastRestart_;
    std::chrono::milliseconds quiet_{0}; // quiet waited since the receiver last said anything
    int staleAnswers_ = 0;               // answers to old data since the receiver last moved on
    std::chrono::steady_clock::time_point lastProgress_;
};

} // namespace zmodem
