#include "core/fixed_text.h"
#include "emsi_remote.h"
#include "session/emsi_handshake.h"
#include "session_fixture.h"

using namespace std::chrono_literals;

namespace {

std::size_t CountOf(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Waits until the caller closes the line.
void AwaitHangup(RemoteLine& remote) { (void)remote.Expect("\x01\x02never", 20s); }

struct Case {
    const char* name;
    std::function<void(RemoteLine&, std::atomic<bool>&)> remote;
    HandshakeResult want;
    std::size_t ownPacketsSent;
    std::size_t acksSent;
    std::vector<std::string> logLines; // each must be logged
    std::size_t inquiries = 1;
};

} // namespace

class EmsiHandshakeTest : public SessionTest {
protected:
    void RunCases(const std::vector<Case>& cases, std::chrono::milliseconds limit = 10s)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            windows_.Clear();
            abort_ = false;
            std::string seenByRemote;
            HandshakeResult result = HandshakeResult::Success;
            EmsiData data;
            WithRemote(
                [&](RemoteLine& remote) {
                    // The caller throws away what came before its first CR.
                    if (c.inquiries != 0) {
                        EXPECT_TRUE(remote.Expect("\r"));
                    }
                    c.remote(remote, abort_);
                    AwaitHangup(remote);
                    seenByRemote = remote.Received();
                },
                [&](SerialLine& line) {
                    result = EmsiHandshake(line, settings_, "2:280/1.0", abort_, data, limit);
                });
            EXPECT_EQ(result, c.want);
            EXPECT_EQ(CountOf(seenByRemote, "**EMSI_DAT"), c.ownPacketsSent);
            EXPECT_EQ(CountOf(seenByRemote, kEmsiAck), c.acksSent);
            EXPECT_EQ(CountOf(seenByRemote, kEmsiInq), c.inquiries);
            for (const std::string& line : c.logLines)
                EXPECT_TRUE(Logged(line)) << line;
            if (c.want == HandshakeResult::Success) {
                EXPECT_EQ(FieldText(data.akas[0]), "2:280/1@fidonet");
                EXPECT_EQ(FieldText(data.identSystem), "Test Boss");
            }
        }
    }
};

TEST_F(EmsiHandshakeTest, FollowsTheRemote)
{
    settings_.configuration.optionDebugEmsi = 1;
    const std::string dat = EmsiDatFrame(BossEmsiData("SECRET"));
    RunCases({
        {"REQ, two ACKs, DAT",
         [&](RemoteLine& r, auto&) {
             r.Send("\r\rAddress: 2:280/1 banner\r" + std::string(kEmsiReq));
             r.Expect(kEmsiInq);
             r.Expect("**EMSI_DAT");
             r.Expect("\r");
             r.Send(std::string(kEmsiAck) + kEmsiAck + dat);
             r.Expect(kEmsiAck);
         },
         HandshakeResult::Success,
         1,
         1,
         {"EMSI: Waiting for the line to settle down", "EMSI: Sending EMSI_INQ",
          "EMSI: Received EMSI_REQ, sending EMSI_DAT", "EMSI: Received first EMSI_ACK",
          "EMSI: Received second EMSI_ACK, waiting for EMSI_DAT", "EMSI: Receiving EMSI_DAT"}},
        {"six REQs resend on the sixth",
         [&](RemoteLine& r, auto&) {
             r.Send("x");
             r.Expect(kEmsiInq);
             for (int i = 0; i < 6; ++i)
                 r.Send(kEmsiReq);
             for (int i = 0; i < 2; ++i) {
                 r.Expect("**EMSI_DAT");
                 r.Expect("\r");
             }
             r.Send(dat);
         },
         HandshakeResult::Success,
         2,
         1,
         {"EMSI: Received EMSI_REQ, but EMSI_DAT was sent already",
          "EMSI: Received EMSI_REQ, EMSI_DAT was sent already but will be retransmitted"}},
        {"NAK before and after the own packet, ACK before",
         [&](RemoteLine& r, auto&) {
             r.Send("x");
             r.Expect(kEmsiInq);
             r.Send(std::string(kEmsiNak) + kEmsiAck + kEmsiReq);
             r.Expect("**EMSI_DAT");
             r.Expect("\r");
             r.Send(kEmsiNak);
             r.Expect("**EMSI_DAT");
             r.Expect("\r");
             r.Send(dat);
         },
         HandshakeResult::Success,
         2,
         1,
         {"EMSI: Received EMSI_NAK but haven't send EMSI_DAT yet",
          "EMSI: Received EMSI_ACK but haven't send EMSI_DAT yet",
          "EMSI: Received EMSI_NAK, resending EMSI_DAT"}},
        {"DAT unasked, after noise, an unknown tag and ignored sequences",
         [&](RemoteLine& r, auto&) {
             r.Send("CONNECT noise ***EMSI_XYZ0000\r**EMSI_HBTEAEE\r**EMSI_INQC816\r");
             r.Expect(kEmsiInq);
             r.Send("**EMSI_CLIFA8C\r**EMSI_ICI2D73\r**EMSI_IRQ8E08\r" + dat);
         },
         HandshakeResult::Success,
         0,
         1,
         {}},
        {"a stray star before each sequence",
         [&](RemoteLine& r, auto&) {
             r.Send("x");
             r.Expect(kEmsiInq);
             r.Send("*" + std::string(kEmsiReq));
             r.Expect("**EMSI_DAT");
             r.Expect("\r");
             r.Send("**E*" + dat);
             r.Expect(kEmsiAck);
         },
         HandshakeResult::Success,
         1,
         1,
         {"EMSI: Received EMSI_REQ, sending EMSI_DAT"}},
        {"bad CRC, then the packet sent again",
         [&](RemoteLine& r, auto&) {
             r.Send(EmsiDatFrame(BossEmsiData(), true));
             EXPECT_TRUE(r.Expect(kEmsiNak));
             r.Send(dat);
             EXPECT_TRUE(r.Expect(kEmsiAck));
         },
         HandshakeResult::Success,
         0,
         1,
         {"Emsi: The recieved EMSI_DAT is corrupt!!!!", "EMSI: Sending EMSI_NAK"}},
        {"bad CRC every time",
         [&](RemoteLine& r, auto&) {
             r.Send(EmsiDatFrame(BossEmsiData(), true));
             for (int i = 0; i < 3; ++i) {
                 EXPECT_TRUE(r.Expect(kEmsiNak));
                 r.Send(EmsiDatFrame(BossEmsiData(), true));
             }
         },
         HandshakeResult::Corrupt,
         0,
         0,
         {"Emsi: The recieved EMSI_DAT is corrupt!!!!"}},
        {"not an EMSI packet",
         [&](RemoteLine& r, auto&) { r.Send(EmsiDatFrame("{XMSI}{1:1/1}")); },
         HandshakeResult::Corrupt,
         0,
         1,
         {"EMSI: Got some strange EMSI_DAT fields"}},
        {"carrier lost",
         [&](RemoteLine& r, auto&) {
             r.Send("x");
             r.Expect(kEmsiInq);
             r.Hangup();
         },
         HandshakeResult::CarrierLost,
         0,
         0,
         {"EMSI: (RECEIVEEMSI) Carrier lost", "EMSI: Carrier lost"}},
        {"abort",
         [&](RemoteLine& r, std::atomic<bool>& abort) {
             r.Send(kEmsiReq);
             r.Expect("**EMSI_DAT");
             r.Expect("\r");
             abort = true;
             r.Send("more noise");
         },
         HandshakeResult::Aborted,
         1,
         0,
         {}},
    });
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line; // the session password
}

TEST_F(EmsiHandshakeTest, GivesUpAfterItsTimeLimit)
{
    RunCases(
        {
            {"silent line",
             [](RemoteLine& r, auto&) {
                 EXPECT_TRUE(r.Expect("\r"));
                 EXPECT_TRUE(r.Expect("\r")); // a CR every 100 ms
             },
             HandshakeResult::CarrierLost,
             0,
             0,
             {"EMSI: Timeout"},
             0},
            {"REQ forever",
             [](RemoteLine& r, auto&) {
                 // REQ until the packet came, then noise: it never sends its own.
                 while (r.Received().find("**EMSI_DAT") == std::string::npos && r.Send(kEmsiReq))
                     r.Drain(50ms);
                 for (int i = 0; i < 20 && r.Send("x"); ++i)
                     r.Drain(50ms);
             },
             HandshakeResult::CarrierLost,
             1,
             0,
             {"EMSI: Timeout"}},
            {"stalled packet",
             [](RemoteLine& r, auto&) { r.Send("**EMSI_DAT00C0{EMSI}"); },
             HandshakeResult::CarrierLost,
             0,
             0,
             {"EMSI: Timeout"}},
        },
        600ms);
}
