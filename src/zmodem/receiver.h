#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "file_info.h"
#include "session.h"

namespace zmodem {

enum class ReceiveState { SendInit, AwaitFile, AwaitData, ReadData, Finish, Done, Failed };

// Receives one batch: offers ZRINIT, takes each ZFILE the callbacks accept and ends at ZFIN.
class Receiver : private Session {
public:
    Receiver(const CallRecord& record, TransferCallbacks& callbacks);
    [[nodiscard]] TransferResult Run();

private:
    [[nodiscard]] ReceiveState Step(ReceiveState state);
    [[nodiscard]] ReceiveState SendInit();
    [[nodiscard]] ReceiveState AwaitFile();
    [[nodiscard]] ReceiveState AwaitData();
    [[nodiscard]] ReceiveState ReadData();
    [[nodiscard]] ReceiveState Finish();
    // Whether another header follows a ZFIN within the final wait: a sender that ends its batch
    // says nothing more until it hears our ZFIN, so that ZFIN answered an earlier batch.
    [[nodiscard]] bool IsFollowedByHeader();

    [[nodiscard]] ReceiveState TakeFile(const ReceivedHeader& received);
    [[nodiscard]] ReceiveState OfferFile(const ReceivedHeader& received);
    [[nodiscard]] bool IsOfferOfCurrentFile() const;
    [[nodiscard]] ReceiveState TakeInit(const ReceivedHeader& received);
    [[nodiscard]] ReceiveState TakeCommand(const ReceivedHeader& received);
    // Asks for the data at position_ and starts waiting for it.
    [[nodiscard]] ReceiveState RequestPosition();
    // The same after a damaged subpacket: the Attn sequence first interrupts a streaming sender.
    [[nodiscard]] ReceiveState RequestPositionAfterError();
    enum class Repeat { UnlessJustSent, Always };
    // Asks again (unless we asked a moment ago); false when the line failed.
    [[nodiscard]] bool RepeatRequest(const Header& request, Repeat repeat = Repeat::UnlessJustSent);
    // Waits for the next header, repeating request every second while the line stays quiet or
    // brings only data we did not ask for; Failed after retryLimit whole time-outs of that.
    [[nodiscard]] HeaderWait AwaitAnswer(const Header& request, ReceivedHeader& received);
    void StartWaiting();
    [[nodiscard]] Header InitHeader() const;
    // Silence that means the sender is not sending what we wait for.
    [[nodiscard]] std::chrono::milliseconds QuietLimit() const;
    // Reads the subpacket of a ZFILE, ZSINIT or ZCOMMAND header into subpacket_.
    [[nodiscard]] ReadStatus ReadInfo(CrcKind crc);
    // Hands the received bytes not yet written to WriteCallback; false when that failed.
    [[nodiscard]] bool WritePending();
    // False when the program could not keep a file that arrived whole.
    bool EndFile(bool success);
    // Reports a damaged subpacket; false when it ends the batch.
    [[nodiscard]] bool ReportSubpacketError(ReadStatus status, std::size_t length, CrcKind crc,
                                            std::chrono::milliseconds waited);
    [[nodiscard]] bool CountError();
    void ReportProgress(bool force);

    Subpacket subpacket_; // file and init information
    Subpacket incoming_;  // file data received and checked, not yet written
    std::size_t maxSubpacket_;
    int errors_ = 0;
    int nonDataHeaders_ = 0;
    CrcKind dataCrc_ = CrcKind::Crc16;
    // The file being received.
    bool fileOpen_ = false;
    FileInfo file_;
    std::string offeredName_; // the current file's name as the sender gave it
    bool anyOffer_ = false;   // a file was offered in this batch
    std::uint32_t position_ = 0;
    std::uint32_t startPosition_ = 0;
    std::int64_t retransmissions_ = 0;
    std::chrono::steady_clock::time_point lastProgress_;
    // The wait for an answer to our last ZRINIT or ZRPOS.
    std::chrono::steady_clock::time_point lastRequest_;
    std::chrono::steady_clock::time_point failAt_;
    std::vector<std::uint8_t> attention_; // the sender's Attn sequence, sent before a ZRPOS
};

} // namespace zmodem
