#include <filesystem>
#include <random>

#include "binkd_peer.h"
#include "binkp_fixture.h"
#include "crashmail_peer.h"
#include "netmail/packet_writer.h"
#include "netmail/stored_message.h"
#include "platform/directory_search.h"
#include "tcp_relay.h"
#include "tls_front.h"

using namespace std::chrono_literals;

namespace {

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

std::vector<std::string> FilesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.path().filename().string().starts_with(".")) // the partial files' place
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A netmail packet from the boss to the point with one message.
std::string NetmailPacket(const std::string& subject)
{
    const PacketHeaderBytes header =
        EncodePacketHeader(BuildPacketHeader({2, 280, 1, 0}, {2, 280, 1, 5}, ""));
    const PackedMessageBytes message =
        EncodePackedMessage({2, 1, 1, 280, 280, MSG_PRIVATE, 0, "16 Dec 26  19:00:00"});
    std::string packet(header.begin(), header.end());
    packet.append(message.begin(), message.end());
    for (const std::string& text : {std::string("Test Point"), std::string("Test Sysop"), subject,
                                    std::string("\x01INTL 2:280/1 2:280/1\r\x01TOPT 5\rHi\r")})
        packet.append(text).push_back('\0');
    return packet.append(2, '\0');
}

} // namespace

// A packet and an attach are queued for the boss.
class BinkpCallTest : public BinkpTest {
protected:
    BinkpCallTest()
    {
        std::filesystem::create_directories(scratch_.File("out"));
        WriteWholeFile(scratch_.File("out/01180001.pkt"), packet_);
        WriteWholeFile(scratch_.File("attach.bin"), attach_);
        WriteWholeFile(scratch_.File("out/01180001.fil"), scratch_.File("attach.bin") + "\n");
        QueueForBoss(scratch_.File("out/01180001.pkt"), scratch_.File("out/01180001.fil"));
    }

    CallResult Call(const std::string& numbers, int tries = 1) { return CallAt(numbers, tries); }

    std::string packet_ = RandomBytes(3000, 1);
    std::string attach_ = RandomBytes(300 * 1024, 2);
};

class BinkdCallTest : public BinkpCallTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BinkdBoss::IsInstalled());
        ASSERT_TRUE(boss_.Start()) << boss_.Log();
    }

    BinkdBoss boss_{scratch_.File("boss")};
};

TEST_F(BinkdCallTest, ExchangesMailBothWays)
{
    const std::string bossPacket = RandomBytes(500, 3);
    boss_.QueueForPoint(bossPacket, "boss file.txt", "a file from the boss");
    EXPECT_EQ(Call(boss_.Number()), CallResult::Success);
    EXPECT_EQ(end_.remoteAddresses, std::vector<std::string>{"2:280/1.0"});

    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "01180001.pkt") == packet_);
    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "attach.bin") == attach_);
    EXPECT_NE(boss_.Log().find("pwd protected session (MD5)"), std::string::npos) << boss_.Log();
    EXPECT_EQ(ReadWholeFile(incoming_ + "boss file.txt"), "a file from the boss");
    std::vector<std::string> received = FilesIn(incoming_);
    ASSERT_EQ(received.size(), 2u) << ::testing::PrintToString(received);
    std::erase(received, "boss file.txt");
    ASSERT_TRUE(received[0].ends_with(".pkt")) << received[0]; // binkd makes up a packet's name
    EXPECT_TRUE(ReadWholeFile(incoming_ + received[0]) == bossPacket);
    // Only files the boss confirmed count as sent.
    EXPECT_EQ(SentFlags(),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {scratch_.File("out/01180001.pkt"), 1}, {scratch_.File("attach.bin"), 1}}));
    for (const std::string& line : std::vector<std::string>{
             "Calling 2:280/1.0 (" + boss_.Number() + ")",
             std::string("Connected to remote system"),
             std::string("Addresses           : 2:280/1@fidonet"),
             std::string("System information  : Test Boss, Loopback Lab"),
             std::string("Operator            : Test Sysop"),
             std::string("Sending mail to 2:280/1.0"),
             "Sending " + scratch_.File("attach.bin"),
             std::string("Receiving boss file.txt, 20 bytes"),
         })
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_TRUE(LoggedPart("Using               : binkd "));
    EXPECT_TRUE(LoggedPart("Sent " + scratch_.File("attach.bin") + ", 307200 bytes, "));
    EXPECT_TRUE(LoggedPart("Received " + incoming_ + "boss file.txt, 20 bytes, "));
    EXPECT_FALSE(LoggedPart("in clear"));
    EXPECT_TRUE(windows_.Boxes().empty());
}

TEST_F(BinkdCallTest, TwoPacketsOfOneNameInTwoCallsAreBothTossed)
{
    ASSERT_TRUE(CrashmailTosser::IsInstalled());
    std::vector<std::string> subjects = {"The first packet", "The second and longer packet"};
    for (const std::string& subject : subjects) {
        boss_.QueueFileForPoint("0000abcd.pkt", NetmailPacket(subject));
        ASSERT_EQ(Call(boss_.Number()), CallResult::Success);
    }
    EXPECT_EQ(FilesIn(incoming_), (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt"}));
    EXPECT_TRUE(LoggedPart("receiving as " + incoming_ + "0000abce.pkt"));

    CrashmailTosser point(scratch_.File("tosser"), "2:280/1.5", "2:280/1.0", "");
    for (const std::string& name : FilesIn(incoming_))
        std::filesystem::copy_file(incoming_ + name, point.Inbound() + name);
    EXPECT_EQ(point.Toss(), 0);
    std::vector<std::string> tossed;
    for (const std::string& name : FindPlainFiles(point.NetmailArea(), "*.msg")) {
        StoredMessage message;
        ASSERT_EQ(LoadStoredMessage(point.NetmailArea() + name, message), LoadResult::Ok);
        if (message.header.attribute != 0) // 1.msg is crashmail's
            tossed.emplace_back(message.header.subject, ::strnlen(message.header.subject, 72));
    }
    std::sort(tossed.begin(), tossed.end());
    EXPECT_EQ(tossed, subjects) << point.Log();
}

TEST_F(BinkdCallTest, EmptyFilesGoBothWays)
{
    WriteWholeFile(scratch_.File("attach.bin"), "");
    boss_.QueueFileForPoint("empty.bin", "");
    EXPECT_EQ(Call(boss_.Number()), CallResult::Success);

    EXPECT_TRUE(std::filesystem::exists(boss_.SecureInbound() + "attach.bin")) << boss_.Log();
    EXPECT_EQ(ReadWholeFile(boss_.SecureInbound() + "attach.bin"), "");
    EXPECT_TRUE(std::filesystem::exists(incoming_ + "empty.bin"));
    EXPECT_EQ(SentFlags(),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {scratch_.File("out/01180001.pkt"), 1}, {scratch_.File("attach.bin"), 1}}));
}

TEST_F(BinkdCallTest, AFileWithTheLongestNameIsReceived)
{
    const std::string name = std::string(250, 'n') + ".bin";
    boss_.QueueFileForPoint(name, "long named");
    EXPECT_EQ(Call(boss_.Number()), CallResult::Success);
    EXPECT_EQ(ReadWholeFile(incoming_ + name), "long named");
}

TEST_F(BinkdCallTest, AFileThatCannotBeStoredStaysWithTheBossAndTheCallFails)
{
    boss_.QueueFileForPoint("boss.bin", "kept");
    WriteWholeFile(incoming_ + ".partial", ""); // no place for partial files
    EXPECT_EQ(Call(boss_.Number()), CallResult::ReceiveFailed);
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "boss.bin"));
    EXPECT_TRUE(std::filesystem::exists(boss_.Root() + "/files/boss.bin"));
    // What we sent is settled all the same.
    EXPECT_EQ(SentFlags(),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {scratch_.File("out/01180001.pkt"), 1}, {scratch_.File("attach.bin"), 1}}));
}

TEST_F(BinkdCallTest, WrongPasswordIsRefusedAndSendsNothing)
{
    SetField(settings_.bossTable[0].passwordSession, "secret");
    EXPECT_EQ(Call(boss_.Number()), CallResult::PasswordRefused);
    EXPECT_TRUE(Logged("Remote error: Bad password"));
    EXPECT_TRUE(FilesIn(boss_.SecureInbound()).empty());
    EXPECT_TRUE(FilesIn(boss_.Root() + "/insecure").empty());
    EXPECT_TRUE(SentFlags().empty());
}

TEST_F(BinkdCallTest, BusyBossEndsWithItsTextAndTheNextTryGetsThrough)
{
    boss_.MarkPointBusy();
    EXPECT_EQ(Call(boss_.Number()), CallResult::HandshakeFailed);
    EXPECT_TRUE(Logged("Remote busy: Secure AKA 2:280/1.5@fidonet busy"));
    boss_.ClearBusy();
    EXPECT_EQ(Call(boss_.Number(), 2), CallResult::Success);
    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "attach.bin") == attach_);
}

TEST_F(BinkdCallTest, ACutDownloadIsResumedOnTheNextCall)
{
    const std::string big = RandomBytes(3 * 1024 * 1024, 4);
    boss_.QueueFileForPoint("big_down.bin", big);
    CuttingRelay relay(boss_.Port(), CuttingRelay::Direction::ToClient, 1024 * 1024);
    // The first try goes through the relay, the second straight to the boss.
    const std::string numbers =
        "binkp:127.0.0.1:" + std::to_string(relay.Port()) + "|" + boss_.Number();
    EXPECT_NE(Call(numbers, 1), CallResult::Success);
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "big_down.bin"));
    const std::vector<std::string> partial = FilesIn(incoming_ + ".partial");
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_TRUE(partial[0].ends_with(".big_down.bin")) << partial[0];
    const auto held = std::filesystem::file_size(incoming_ + ".partial/" + partial[0]);
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, big.size());

    EXPECT_EQ(Call(numbers, 2), CallResult::Success);
    EXPECT_TRUE(ReadWholeFile(incoming_ + "big_down.bin") == big);
    EXPECT_TRUE(
        Logged("Receiving big_down.bin, 3145728 bytes, starting at " + std::to_string(held)));
    EXPECT_TRUE(FilesIn(incoming_ + ".partial").empty());
}

TEST_F(BinkdCallTest, ACutUploadIsResumedOnTheNextCall)
{
    attach_ = RandomBytes(3 * 1024 * 1024, 5);
    WriteWholeFile(scratch_.File("attach.bin"), attach_);
    CuttingRelay relay(boss_.Port(), CuttingRelay::Direction::ToServer, 1024 * 1024);
    // The first try goes through the relay, the second straight to the boss.
    const std::string numbers =
        "binkp:127.0.0.1:" + std::to_string(relay.Port()) + "|" + boss_.Number();
    EXPECT_EQ(Call(numbers, 1), CallResult::SendFailed);
    EXPECT_FALSE(std::filesystem::exists(boss_.SecureInbound() + "attach.bin"));
    EXPECT_TRUE(boss_.AwaitLog("receiving of attach.bin interrupted")) << boss_.Log();

    EXPECT_EQ(Call(numbers, 2), CallResult::Success);
    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "attach.bin") == attach_);
    EXPECT_TRUE(LoggedPart("Sending " + scratch_.File("attach.bin") + " from "));
}

TEST_F(BinkdCallTest, PlainPasswordOnlyGoesInClearThoughTheBossOffersCramMd5)
{
    settings_.bossTable[0].authentication = BossAuthentication::PlainOnly;
    EXPECT_EQ(Call(boss_.Number()), CallResult::Success);
    EXPECT_TRUE(boss_.Log().find("pwd protected session (plain text)") != std::string::npos)
        << boss_.Log();
    EXPECT_TRUE(Logged("The password goes in clear, as the Boss page asks"));
    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "attach.bin") == attach_);
    EXPECT_FALSE(LoggedPart(BinkdBoss::kPassword));
}

// binkd started with -m offers no CRAM-MD5 challenge.
class BinkdWithoutCramTest : public BinkpCallTest {
protected:
    void SetUp() override { ASSERT_TRUE(boss_.Start()) << boss_.Log(); }

    BinkdBoss boss_{scratch_.File("boss"), "", {"-m"}};
};

TEST_F(BinkdWithoutCramTest, CramMd5RequiredRefusesABossThatOffersNoChallenge)
{
    settings_.bossTable[0].authentication = BossAuthentication::CramRequired;
    EXPECT_EQ(Call(boss_.Number()), CallResult::HandshakeFailed);
    EXPECT_TRUE(Logged("The remote offers no CRAM-MD5, which the Boss page requires: the password "
                       "is not sent, session ended"));
    EXPECT_EQ(boss_.Log().find("incorrect password"), std::string::npos) << boss_.Log();
    EXPECT_EQ(boss_.Log().find("pwd protected session"), std::string::npos) << boss_.Log();
    EXPECT_TRUE(FilesIn(boss_.SecureInbound()).empty());
    EXPECT_TRUE(FilesIn(boss_.Root() + "/insecure").empty());

    // The default sends it in clear to the same boss.
    settings_.bossTable[0].authentication = BossAuthentication::CramWhenOffered;
    EXPECT_EQ(Call(boss_.Number()), CallResult::Success);
    EXPECT_TRUE(boss_.Log().find("pwd protected session (plain text)") != std::string::npos);
}

// binkd behind stunnel: binkp inside TLS, with a certificate made for localhost.
class BinkpsCallTest : public BinkdCallTest {
protected:
    void SetUp() override
    {
        BinkdCallTest::SetUp();
        ASSERT_TRUE(TlsFront::IsInstalled());
        front_.emplace(scratch_.File("tls"), boss_.Port());
        ASSERT_TRUE(front_->Start()) << front_->Log();
    }
    ~BinkpsCallTest() override { ::unsetenv("SSL_CERT_FILE"); }

    std::optional<TlsFront> front_;
};

TEST_F(BinkpsCallTest, APinnedCertificateCarriesTheSession)
{
    SetField(settings_.bossTable[0].certificatePin, front_->Fingerprint());
    EXPECT_EQ(Call(front_->Number()), CallResult::Success);
    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "attach.bin") == attach_);
    EXPECT_NE(boss_.Log().find("pwd protected session (MD5)"), std::string::npos) << boss_.Log();
    EXPECT_NE(front_->Log().find("connected remote server"), std::string::npos) << front_->Log();
    EXPECT_TRUE(LoggedPart("with 127.0.0.1, its certificate the one pinned on the Boss page"));
    EXPECT_EQ(SentFlags(),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {scratch_.File("out/01180001.pkt"), 1}, {scratch_.File("attach.bin"), 1}}));
}

TEST_F(BinkpsCallTest, ACertificateNotPinnedNorTrustedIsRefused)
{
    const std::string fingerprint = front_->Fingerprint();
    const std::string other = "00" + fingerprint.substr(2);
    SetField(settings_.bossTable[0].certificatePin, other);
    EXPECT_EQ(Call(front_->Number()), CallResult::NoConnection);
    EXPECT_TRUE(Logged("The certificate of 127.0.0.1 (SHA-256 " + fingerprint +
                       ") is not the one pinned on the Boss page, call refused"));

    SetField(settings_.bossTable[0].certificatePin, "");
    EXPECT_EQ(Call(front_->Number()), CallResult::NoConnection);
    EXPECT_TRUE(Logged("The certificate of 127.0.0.1 is not trusted (self-signed certificate), "
                       "call refused; to accept it, pin its SHA-256 fingerprint " +
                       fingerprint + " on the Boss page"));

    // Neither call began a session.
    EXPECT_EQ(boss_.Log().find("pwd protected session"), std::string::npos) << boss_.Log();
    EXPECT_TRUE(FilesIn(boss_.SecureInbound()).empty());
    EXPECT_TRUE(SentFlags().empty());
}

// With no pin the system's store decides, and the certificate must name the host called.
TEST_F(BinkpsCallTest, ATrustedCertificateMustNameTheHost)
{
    ::setenv("SSL_CERT_FILE", front_->CertificatePath().c_str(), 1);
    const std::string port = std::to_string(front_->Port());
    EXPECT_EQ(Call("binkps:127.0.0.1:" + port), CallResult::NoConnection);
    EXPECT_TRUE(Logged("The certificate of 127.0.0.1 is not trusted (IP address mismatch), call "
                       "refused; to accept it, pin its SHA-256 fingerprint " +
                       front_->Fingerprint() + " on the Boss page"));

    EXPECT_EQ(Call("binkps:localhost:" + port), CallResult::Success);
    EXPECT_TRUE(LoggedPart("with localhost, certificate SHA-256 " + front_->Fingerprint()));
    EXPECT_TRUE(ReadWholeFile(boss_.SecureInbound() + "attach.bin") == attach_);
}

TEST_F(BinkpCallTest, RefusedConnectionIsNoConnection)
{
    const std::uint16_t port = FreeLoopbackPort();
    const std::string number = "binkp:127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(Call(number), CallResult::NoConnection);
    EXPECT_TRUE(
        Logged("No connection to 127.0.0.1 port " + std::to_string(port) + ": Connection refused"));
}

// An internet call names what it could not read: the boss's address or the host.
TEST_F(BinkpCallTest, AnUnreadableAddressIsNamedNotTheHost)
{
    const std::uint16_t port = FreeLoopbackPort();
    const std::string host = "binkp:127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* bossAddress;
        std::string number;
        std::string logged;
    };
    const Case cases[] = {
        // Written as a user types it, the boss is still called.
        {"2:280/1", host, "No connection to 127.0.0.1 port " + std::to_string(port)},
        {"2:280/l", host, "Unusable FidoNet address 2:280/l"},
        {"2:280/1.0", "binkp:[::1", "Unusable internet address binkp:[::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bossAddress);
        SetField(settings_.bossTable[0].bossAddressString, c.bossAddress);
        settings_.bossTable[0].bossPhone = c.number;
        ApplySettings();
        EXPECT_EQ(CallSystem(c.bossAddress, 1, options_).result, CallResult::NoConnection);
        EXPECT_TRUE(LoggedPart(c.logged));
    }
    EXPECT_FALSE(LoggedPart("Unusable internet address " + host));
}
