#include "session/emsi_handshake.h"

#include <cstring>
#include <mutex>
#include <string>

#include "core/log.h"
#include "platform/clock.h"
#include "session/emsi_packet.h"

namespace {

// The fixed sequences by their codes; DAT is followed by the packet itself.
enum class EmsiSequence : int {
    None = 0,
    Inq = 1,
    Req = 2,
    Ack = 3,
    Nak = 4,
    Cli = 5,
    Ici = 6,
    Hbt = 7,
    Irq = 8,
    Dat = 9,
};

struct SequenceTag {
    const char* tag;
    EmsiSequence sequence;
};

const SequenceTag kSequenceTags[] = {
    {"INQ", EmsiSequence::Inq}, {"REQ", EmsiSequence::Req}, {"ACK", EmsiSequence::Ack},
    {"NAK", EmsiSequence::Nak}, {"CLI", EmsiSequence::Cli}, {"ICI", EmsiSequence::Ici},
    {"HBT", EmsiSequence::Hbt}, {"IRQ", EmsiSequence::Irq},
};

constexpr const char* kInquiry = "**EMSI_INQC816\r";
constexpr const char* kAcknowledge = "**EMSI_ACKA490\r";
constexpr const char* kNegativeAcknowledge = "**EMSI_NAKEEC3\r";
constexpr unsigned kMaxDataNaks = 3; // damaged packets answered before the handshake fails
constexpr std::string_view kSequenceStart = "**EMSI_";
constexpr std::chrono::milliseconds kCharacterWait(1000);

std::mutex& RemoteDataLock()
{
    static std::mutex lock;
    return lock;
}

EmsiData& RemoteData()
{
    static EmsiData data{};
    return data;
}

class Handshake {
public:
    Handshake(SerialLine& line, const Settings& settings, std::string_view calledAddress,
              const std::atomic<bool>& abortFlag, std::chrono::milliseconds timeLimit)
        : line_(line)
        , settings_(settings)
        , calledAddress_(calledAddress)
        , abortFlag_(abortFlag)
        , deadline_(std::chrono::steady_clock::now() + timeLimit)
    {
    }

    HandshakeResult Run(EmsiData& data);

private:
    enum class Step { Continue, Finished };

    [[nodiscard]] bool IsAborted() const { return abortFlag_.load(); }
    [[nodiscard]] bool IsPastDeadline() const
    {
        return std::chrono::steady_clock::now() >= deadline_;
    }
    [[nodiscard]] bool IsDebug() const { return settings_.configuration.optionDebugEmsi != 0; }
    void Debug(const char* text) const
    {
        if (IsDebug())
            WriteLog("%s", text);
    }
    HandshakeResult TimedOut() const
    {
        WriteLog("EMSI: Timeout");
        return HandshakeResult::CarrierLost;
    }

    std::optional<HandshakeResult> Settle();
    EmsiSequence ReceiveEmsi();
    void WaitForEol();
    std::optional<HandshakeResult> OnRequest();
    void OnAcknowledge();
    std::optional<HandshakeResult> OnNegativeAcknowledge();
    // None when the packet was damaged and asked for again.
    std::optional<HandshakeResult> OnData(EmsiData& data);
    std::optional<HandshakeResult> SendOwnPacket();

    SerialLine& line_;
    const Settings& settings_;
    std::string_view calledAddress_;
    const std::atomic<bool>& abortFlag_;
    std::chrono::steady_clock::time_point deadline_;
    std::string ownPacket_;
    bool datSent_ = false;
    unsigned reqCount_ = 0;
    unsigned ackCount_ = 0;
    unsigned naksSent_ = 0;
};

HandshakeResult Handshake::Run(EmsiData& data)
{
    line_.FlushReceive();
    WriteLog("EMSI: Waiting for the line to settle down");
    if (std::optional<HandshakeResult> failed = Settle())
        return *failed;
    ownPacket_ = BuildEmsiDat(calledAddress_, settings_);
    WriteLog("EMSI: Sending EMSI_INQ");
    if (!line_.PutString(kInquiry)) {
        WriteLog("EMSI: Carrier lost while sending EMSI_INQ");
        return HandshakeResult::CarrierLost;
    }
    for (;;) {
        EmsiSequence sequence = ReceiveEmsi();
        if (IsAborted())
            return HandshakeResult::Aborted;
        if (IsPastDeadline())
            return TimedOut();
        std::optional<HandshakeResult> ended;
        switch (sequence) {
        case EmsiSequence::None:
            if (!line_.HasCarrier()) {
                WriteLog("EMSI: Carrier lost");
                return HandshakeResult::CarrierLost;
            }
            break;
        case EmsiSequence::Inq:
        case EmsiSequence::Cli:
        case EmsiSequence::Ici:
        case EmsiSequence::Hbt:
        case EmsiSequence::Irq: break;
        case EmsiSequence::Req: ended = OnRequest(); break;
        case EmsiSequence::Ack: OnAcknowledge(); break;
        case EmsiSequence::Nak: ended = OnNegativeAcknowledge(); break;
        case EmsiSequence::Dat: ended = OnData(data); break;
        }
        if (ended)
            return *ended;
    }
}

std::optional<HandshakeResult> Handshake::Settle()
{
    while (line_.QueryReceived() == 0) {
        if (!line_.PutString("\r")) {
            WriteLog("EMSI: Carrier lost while waiting for any character");
            return HandshakeResult::CarrierLost;
        }
        if (IsAborted())
            return HandshakeResult::Aborted;
        if (IsPastDeadline())
            return TimedOut();
        SleepMilliseconds(100);
    }
    return std::nullopt;
}

EmsiSequence Handshake::ReceiveEmsi()
{
    std::size_t matched = 0;
    while (matched < kSequenceStart.size()) {
        std::optional<unsigned char> character = line_.GetChar(kCharacterWait);
        if (character) {
            matched = static_cast<char>(*character) == kSequenceStart[matched] ? matched + 1 : 0;
        } else if (!line_.HasCarrier()) {
            WriteLog("EMSI: (RECEIVEEMSI) Carrier lost");
            return EmsiSequence::None;
        }
        if (IsAborted() || IsPastDeadline())
            return EmsiSequence::None;
    }
    std::string tag;
    while (tag.size() < 3) {
        std::optional<unsigned char> character = line_.GetChar(kCharacterWait);
        if (character) {
            tag += static_cast<char>(*character);
        } else if (!line_.HasCarrier()) {
            WriteLog("(RECEIVEEMSI) Carrier lost");
            return EmsiSequence::None;
        }
        if (IsAborted() || IsPastDeadline())
            return EmsiSequence::None;
    }
    for (const SequenceTag& known : kSequenceTags) {
        if (tag == known.tag) {
            WaitForEol();
            return known.sequence;
        }
    }
    return tag == "DAT" ? EmsiSequence::Dat : EmsiSequence::None;
}

void Handshake::WaitForEol()
{
    for (;;) {
        std::optional<unsigned char> character = line_.GetChar(kCharacterWait);
        if (!line_.HasCarrier()) {
            WriteLog("EMSI: (WAITFOREOL) Carrier lost");
            return;
        }
        if ((character && *character == '\r') || IsPastDeadline())
            return;
    }
}

std::optional<HandshakeResult> Handshake::SendOwnPacket()
{
    if (SendEmsiDat(line_, ownPacket_))
        return std::nullopt;
    WriteLog("EMSI: Carrier lost while sending EMSI_DAT");
    return HandshakeResult::CarrierLost;
}

std::optional<HandshakeResult> Handshake::OnRequest()
{
    std::optional<HandshakeResult> failed;
    if (!datSent_) {
        Debug("EMSI: Received EMSI_REQ, sending EMSI_DAT");
        failed = SendOwnPacket();
    } else if (reqCount_ % 5 == 0) {
        Debug("EMSI: Received EMSI_REQ, EMSI_DAT was sent already but will be retransmitted");
        failed = SendOwnPacket();
    } else {
        Debug("EMSI: Received EMSI_REQ, but EMSI_DAT was sent already");
    }
    if (failed)
        return failed;
    datSent_ = true;
    ++reqCount_;
    return std::nullopt;
}

void Handshake::OnAcknowledge()
{
    if (!datSent_) {
        Debug("EMSI: Received EMSI_ACK but haven't send EMSI_DAT yet");
        return;
    }
    if (IsDebug()) {
        bool first = ackCount_ == 0;
        WriteLog("EMSI: Received %s EMSI_ACK%s", first ? "first" : "second",
                 first ? "" : ", waiting for EMSI_DAT");
    }
    ++ackCount_;
}

std::optional<HandshakeResult> Handshake::OnNegativeAcknowledge()
{
    if (!datSent_) {
        Debug("EMSI: Received EMSI_NAK but haven't send EMSI_DAT yet");
        return std::nullopt;
    }
    Debug("EMSI: Received EMSI_NAK, resending EMSI_DAT");
    return SendOwnPacket();
}

std::optional<HandshakeResult> Handshake::OnData(EmsiData& data)
{
    Debug("EMSI: Receiving EMSI_DAT");
    std::string packet;
    switch (GetEmsiDat(line_, settings_.configuration.optionEmsiCRCCheck != 0, deadline_, packet)) {
    case EmsiDatResult::Received: break;
    case EmsiDatResult::TimedOut: return TimedOut();
    case EmsiDatResult::CarrierLost: return HandshakeResult::Corrupt;
    case EmsiDatResult::Corrupt:
        // A packet damaged on a noisy line is asked for again, a few times.
        if (++naksSent_ > kMaxDataNaks)
            return HandshakeResult::Corrupt;
        Debug("EMSI: Sending EMSI_NAK");
        if (!line_.PutString(kNegativeAcknowledge)) {
            WriteLog("EMSI: Carrier lost while sending EMSI_NAK");
            return HandshakeResult::CarrierLost;
        }
        return std::nullopt;
    }
    if (!line_.PutString(kAcknowledge)) {
        WriteLog("EMSI: Carrier lost while sending EMSI_ACK");
        return HandshakeResult::CarrierLost;
    }
    if (ParseEmsiDat(packet, data) != EmsiParseResult::Parsed) {
        WriteLog("EMSI: Got some strange EMSI_DAT fields");
        return HandshakeResult::Corrupt;
    }
    KeepRemoteEmsiData(data);
    return HandshakeResult::Success;
}

} // namespace

HandshakeResult EmsiHandshake(SerialLine& line, const Settings& settings,
                              std::string_view calledAddress, const std::atomic<bool>& abortFlag,
                              EmsiData& data, std::chrono::milliseconds timeLimit)
{
    Handshake handshake(line, settings, calledAddress, abortFlag, timeLimit);
    return handshake.Run(data);
}

void KeepRemoteEmsiData(const EmsiData& data)
{
    std::scoped_lock hold(RemoteDataLock());
    RemoteData() = data;
}

int GetRemoteEmsiData(EmsiData& data)
{
    std::scoped_lock hold(RemoteDataLock());
    data = RemoteData();
    return 1;
}
