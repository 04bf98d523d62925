#include "session/emsi_handshake.h"

#include <cstring>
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

// How much of "**EMSI_" is matched after one more character: a star that breaks the match may
// itself begin it, and "***" still ends in the two stars.
std::size_t NextMatched(std::size_t matched, char character)
{
    if (character == kSequenceStart[matched])
        return matched + 1;
    if (character != '*')
        return 0;
    return matched == 2 ? 2 : 1;
}

// The steps of the handshake; each step's function does its work and names the next.
enum class HandshakeState {
    Start,
    Settle,
    SendInquiry,
    AwaitSequence,
    AnswerRequest,
    TakeAcknowledge,
    AnswerNegativeAcknowledge,
    ReceiveData,
    Finished,
};

class Handshake {
public:
    Handshake(SerialLine& line, const Settings& settings, std::string_view calledAddress,
              const std::atomic<bool>& abortFlag, std::chrono::milliseconds timeLimit,
              const EmsiWaits& waits, EmsiData& data)
        : line_(line)
        , settings_(settings)
        , calledAddress_(calledAddress)
        , abortFlag_(abortFlag)
        , deadline_(std::chrono::steady_clock::now() + timeLimit)
        , waits_(waits)
        , data_(data)
    {
    }

    HandshakeResult Run();

private:
    [[nodiscard]] HandshakeState Step(HandshakeState state);
    [[nodiscard]] HandshakeState Start();
    [[nodiscard]] HandshakeState Settle();
    [[nodiscard]] HandshakeState SendInquiry();
    [[nodiscard]] HandshakeState AwaitSequence();
    [[nodiscard]] HandshakeState AnswerRequest();
    [[nodiscard]] HandshakeState TakeAcknowledge();
    [[nodiscard]] HandshakeState AnswerNegativeAcknowledge();
    [[nodiscard]] HandshakeState ReceiveData();

    [[nodiscard]] HandshakeState Finish(HandshakeResult result)
    {
        result_ = result;
        return HandshakeState::Finished;
    }
    [[nodiscard]] HandshakeState CarrierLost(const char* logLine)
    {
        WriteLog("%s", logLine);
        return Finish(HandshakeResult::CarrierLost);
    }
    [[nodiscard]] HandshakeState TimedOut()
    {
        WriteLog("EMSI: Timeout");
        return Finish(HandshakeResult::CarrierLost);
    }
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

    EmsiSequence ReceiveEmsi();
    void WaitForEol();
    // Back to awaiting the next sequence once our packet went out.
    [[nodiscard]] HandshakeState SendOwnPacket();

    SerialLine& line_;
    const Settings& settings_;
    std::string_view calledAddress_;
    const std::atomic<bool>& abortFlag_;
    std::chrono::steady_clock::time_point deadline_;
    EmsiWaits waits_;
    EmsiData& data_;
    HandshakeResult result_ = HandshakeResult::CarrierLost;
    std::string ownPacket_;
    bool datSent_ = false;
    unsigned reqCount_ = 0;
    unsigned ackCount_ = 0;
    unsigned naksSent_ = 0;
};

HandshakeResult Handshake::Run()
{
    HandshakeState state = HandshakeState::Start;
    while (state != HandshakeState::Finished)
        state = Step(state);
    return result_;
}

HandshakeState Handshake::Step(HandshakeState state)
{
    switch (state) {
    case HandshakeState::Start: return Start();
    case HandshakeState::Settle: return Settle();
    case HandshakeState::SendInquiry: return SendInquiry();
    case HandshakeState::AwaitSequence: return AwaitSequence();
    case HandshakeState::AnswerRequest: return AnswerRequest();
    case HandshakeState::TakeAcknowledge: return TakeAcknowledge();
    case HandshakeState::AnswerNegativeAcknowledge: return AnswerNegativeAcknowledge();
    case HandshakeState::ReceiveData: return ReceiveData();
    case HandshakeState::Finished: return state;
    }
    return HandshakeState::Finished;
}

HandshakeState Handshake::Start()
{
    line_.FlushReceive();
    WriteLog("EMSI: Waiting for the line to settle down");
    return HandshakeState::Settle;
}

// A carriage return every 100 ms until the remote sends anything.
HandshakeState Handshake::Settle()
{
    if (line_.QueryReceived() != 0)
        return HandshakeState::SendInquiry;
    if (!line_.PutString("\r"))
        return CarrierLost("EMSI: Carrier lost while waiting for any character");
    if (IsAborted())
        return Finish(HandshakeResult::Aborted);
    if (IsPastDeadline())
        return TimedOut();
    SleepMilliseconds(static_cast<unsigned>(waits_.settleStep.count()));
    return HandshakeState::Settle;
}

HandshakeState Handshake::SendInquiry()
{
    ownPacket_ = BuildEmsiDat(calledAddress_, settings_);
    WriteLog("EMSI: Sending EMSI_INQ");
    if (!line_.PutString(kInquiry))
        return CarrierLost("EMSI: Carrier lost while sending EMSI_INQ");
    return HandshakeState::AwaitSequence;
}

HandshakeState Handshake::AwaitSequence()
{
    EmsiSequence sequence = ReceiveEmsi();
    if (IsAborted())
        return Finish(HandshakeResult::Aborted);
    if (IsPastDeadline())
        return TimedOut();
    switch (sequence) {
    case EmsiSequence::None:
        if (!line_.HasCarrier())
            return CarrierLost("EMSI: Carrier lost");
        return HandshakeState::AwaitSequence;
    case EmsiSequence::Inq:
    case EmsiSequence::Cli:
    case EmsiSequence::Ici:
    case EmsiSequence::Hbt:
    case EmsiSequence::Irq: return HandshakeState::AwaitSequence;
    case EmsiSequence::Req: return HandshakeState::AnswerRequest;
    case EmsiSequence::Ack: return HandshakeState::TakeAcknowledge;
    case EmsiSequence::Nak: return HandshakeState::AnswerNegativeAcknowledge;
    case EmsiSequence::Dat: return HandshakeState::ReceiveData;
    }
    return HandshakeState::AwaitSequence;
}

EmsiSequence Handshake::ReceiveEmsi()
{
    std::size_t matched = 0;
    while (matched < kSequenceStart.size()) {
        std::optional<unsigned char> character = line_.GetChar(waits_.character);
        if (character) {
            matched = NextMatched(matched, static_cast<char>(*character));
        } else if (!line_.HasCarrier()) {
            WriteLog("EMSI: (RECEIVEEMSI) Carrier lost");
            return EmsiSequence::None;
        }
        if (IsAborted() || IsPastDeadline())
            return EmsiSequence::None;
    }
    std::string tag;
    while (tag.size() < 3) {
        std::optional<unsigned char> character = line_.GetChar(waits_.character);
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
        std::optional<unsigned char> character = line_.GetChar(waits_.character);
        if (!line_.HasCarrier()) {
            WriteLog("EMSI: (WAITFOREOL) Carrier lost");
            return;
        }
        if ((character && *character == '\r') || IsPastDeadline())
            return;
    }
}

HandshakeState Handshake::SendOwnPacket()
{
    if (!SendEmsiDat(line_, ownPacket_))
        return CarrierLost("EMSI: Carrier lost while sending EMSI_DAT");
    return HandshakeState::AwaitSequence;
}

HandshakeState Handshake::AnswerRequest()
{
    HandshakeState next = HandshakeState::AwaitSequence;
    if (!datSent_) {
        Debug("EMSI: Received EMSI_REQ, sending EMSI_DAT");
        next = SendOwnPacket();
    } else if (reqCount_ % 5 == 0) {
        Debug("EMSI: Received EMSI_REQ, EMSI_DAT was sent already but will be retransmitted");
        next = SendOwnPacket();
    } else {
        Debug("EMSI: Received EMSI_REQ, but EMSI_DAT was sent already");
    }
    if (next == HandshakeState::Finished)
        return next;
    datSent_ = true;
    ++reqCount_;
    return next;
}

HandshakeState Handshake::TakeAcknowledge()
{
    if (!datSent_) {
        Debug("EMSI: Received EMSI_ACK but haven't send EMSI_DAT yet");
        return HandshakeState::AwaitSequence;
    }
    if (IsDebug()) {
        bool first = ackCount_ == 0;
        WriteLog("EMSI: Received %s EMSI_ACK%s", first ? "first" : "second",
                 first ? "" : ", waiting for EMSI_DAT");
    }
    ++ackCount_;
    return HandshakeState::AwaitSequence;
}

HandshakeState Handshake::AnswerNegativeAcknowledge()
{
    if (!datSent_) {
        Debug("EMSI: Received EMSI_NAK but haven't send EMSI_DAT yet");
        return HandshakeState::AwaitSequence;
    }
    Debug("EMSI: Received EMSI_NAK, resending EMSI_DAT");
    return SendOwnPacket();
}

HandshakeState Handshake::ReceiveData()
{
    Debug("EMSI: Receiving EMSI_DAT");
    std::string packet;
    switch (GetEmsiDat(line_, settings_.configuration.optionEmsiCRCCheck != 0, deadline_, packet)) {
    case EmsiDatResult::Received: break;
    case EmsiDatResult::TimedOut: return TimedOut();
    case EmsiDatResult::CarrierLost: return Finish(HandshakeResult::Corrupt);
    case EmsiDatResult::Corrupt:
        // A packet damaged on a noisy line is asked for again, a few times.
        if (++naksSent_ > kMaxDataNaks)
            return Finish(HandshakeResult::Corrupt);
        Debug("EMSI: Sending EMSI_NAK");
        if (!line_.PutString(kNegativeAcknowledge))
            return CarrierLost("EMSI: Carrier lost while sending EMSI_NAK");
        return HandshakeState::AwaitSequence;
    }
    if (!line_.PutString(kAcknowledge))
        return CarrierLost("EMSI: Carrier lost while sending EMSI_ACK");
    if (ParseEmsiDat(packet, data_) != EmsiParseResult::Parsed) {
        WriteLog("EMSI: Got some strange EMSI_DAT fields");
        return Finish(HandshakeResult::Corrupt);
    }
    return Finish(HandshakeResult::Success);
}

} // namespace

HandshakeResult EmsiHandshake(SerialLine& line, const Settings& settings,
                              std::string_view calledAddress, const std::atomic<bool>& abortFlag,
                              EmsiData& data, std::chrono::milliseconds timeLimit,
                              const EmsiWaits& waits)
{
    Handshake handshake(line, settings, calledAddress, abortFlag, timeLimit, waits, data);
    return handshake.Run();
}
