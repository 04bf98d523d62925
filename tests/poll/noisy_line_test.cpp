// Whole calls over a line that damages bytes or breaks off, against ifcico as the boss.

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "binkd_peer.h"
#include "ifcico_peer.h"
#include "line.h"
#include "netmail/netmail_scan.h"
#include "poll_fixture.h"
#include "tcp_relay.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kAttachNote = "The file I promised";

class NoisyLineTest : public PollTest {
protected:
    NoisyLineTest()
    {
        settings_.configuration.optionDebugZModem = 1; // each header a log line: pauses show
        settings_.configuration.modemRetryDelay = 0;
        ReplaceSettings(settings_);
    }

    // A netmail message and an attached file for the boss 2:280/1, packed into the mail queue.
    void QueueMailWithAttach(const std::string& attachContent)
    {
        WriteMessage("1.msg", MessageDraft{});
        WriteWholeFile(scratch_.File("files/attach.bin"), attachContent);
        MessageDraft attach;
        attach.attribute |= MSG_FILEATTACHED;
        attach.subject = scratch_.File("files/attach.bin");
        attach.body = std::string(kAttachNote) + "\r";
        WriteMessage("2.msg", attach);
        MainPackNetmail();
    }

    // The scan a new run of the program begins with, after the last run ended with mail left.
    void StartNewRun()
    {
        {
            std::scoped_lock hold(ProcessLock());
            MailQueue().DeleteAll();
        }
        MainPackNetmail();
        AddToPollQueue("2:280/1.0");
    }

    // How many times text arrived in the files of directory.
    static std::size_t CopiesIn(const std::string& directory, const std::string& text)
    {
        std::size_t copies = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
            if (!entry.is_regular_file())
                continue;
            std::string content = ReadWholeFile(entry.path().string());
            for (std::size_t at = content.find(text); at != std::string::npos;
                 at = content.find(text, at + 1))
                ++copies;
        }
        return copies;
    }

    bool MarkedSent(const std::string& name) const
    {
        std::string message = ReadWholeFile(scratch_.File("netmail/" + name));
        return message.size() >= 190 && (static_cast<unsigned char>(message[186]) & MSG_SENT);
    }

    // The longest stretch of silence in tw.log after a line that reports damage we found in what
    // arrived, in seconds. (A remote that misses our answers may still keep us waiting at its
    // own pace, as ifcico does when its ZFIN is lost; that is not measured here.)
    int LongestPauseAfterDamage() const
    {
        std::ifstream log(scratch_.File("tw.log"));
        std::string line;
        int longest = 0;
        std::optional<int> damageAt;
        while (std::getline(log, line)) {
            // "Wed 16 Dec 26  12:34:56 text"
            if (line.size() < 24)
                continue;
            int seconds = std::stoi(line.substr(15, 2)) * 3600 +
                          std::stoi(line.substr(18, 2)) * 60 + std::stoi(line.substr(21, 2));
            if (damageAt)
                longest = std::max(longest, seconds - *damageAt);
            bool damage = line.find("error") != std::string::npos ||
                          line.find("invalid") != std::string::npos;
            damageAt = damage ? std::optional<int>(seconds) : std::nullopt;
        }
        return longest;
    }
};

} // namespace

TEST_F(NoisyLineTest, CallOverALineWithBitErrorsCompletesWithoutLongPauses)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    const std::string attach = RandomBytes(200 * 1024, 18);
    QueueMailWithAttach(attach);
    IfcicoBoss boss(scratch_.File("boss"));
    const std::string bossFile = RandomBytes(200 * 1024, 81);
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.bin", bossFile);
    FakeModemOptions noisy;
    noisy.bitErrorRate = 1e-5;
    noisy.noiseSeed = 18;
    ModemBank modems(scratch_.File("modem"),
                     {{noisy, [&boss](RemoteLine& remote) { boss.Answer(remote); }}});
    AddToPollQueue("2:280/1.0");

    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_TRUE(Logged("Transfer successfull"));
    EXPECT_TRUE(ReadWholeFile(scratch_.File("in/bossfile.bin")) == bossFile);
    EXPECT_TRUE(ReadWholeFile(boss.ProtectedInbound() + "attach.bin") == attach);
    EXPECT_TRUE(MarkedSent("1.msg"));
    EXPECT_TRUE(MarkedSent("2.msg"));
    EXPECT_LE(LongestPauseAfterDamage(), 2) << ReadWholeFile(scratch_.File("tw.log"));
}

namespace {

// Hangs up right after the remote has answered our first ZEOF with ZRINIT: the file before it
// reached the remote and we heard so, the rest of the call is lost.
bool HangUpAfterFirstFileConfirmed(bool fromCaller, std::string_view piece, std::string& seen)
{
    const std::string_view zeof("*\x18"
                                "C\x0b");
    const std::string_view zrinit("**\x18"
                                  "B01");
    if (fromCaller) {
        if (seen.empty() && piece.find(zeof) != std::string_view::npos)
            seen = "eof";
        return false;
    }
    return seen == "eof" && piece.find(zrinit) != std::string_view::npos;
}

} // namespace

TEST_F(NoisyLineTest, FilesDeliveredBeforeTheLineBrokeAreSettledAndNotSentAgain)
{
    const std::string attach = RandomBytes(100 * 1024, 27);
    QueueMailWithAttach(attach);
    std::string seen;
    FakeModemOptions breaking;
    breaking.hangUpAfter = [&seen](bool fromCaller, std::string_view piece) {
        return HangUpAfterFirstFileConfirmed(fromCaller, piece, seen);
    };
    std::filesystem::create_directories(scratch_.File("remote2"));
    auto boss = [this](const char* directory) {
        return [this, directory](RemoteLine& remote) {
            ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
            remote.Run({"rz", "-b", "-q"}, scratch_.File(directory));
        };
    };
    ModemBank modems(scratch_.File("modem"),
                     {{breaking, boss("remote")}, Answering(boss("remote2"))});
    AddToPollQueue("2:280/1.0");

    (void)RunPolling(kQuickTiming);
    ASSERT_EQ(modems.Dialled().size(), 2u);
    // The first call delivered the packet and broke off; it was settled all the same.
    EXPECT_TRUE(Logged("Failed to send files, connection was terminated"));
    EXPECT_TRUE(std::filesystem::exists(scratch_.File("remote/01180001.pkt")));
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("remote/attach.bin")));
    EXPECT_TRUE(MarkedSent("1.msg"));
    // The second call sent only what was still missing.
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("remote2/01180001.pkt")));
    EXPECT_TRUE(ReadWholeFile(scratch_.File("remote2/attach.bin")) == attach);
    EXPECT_TRUE(MarkedSent("2.msg"));
    EXPECT_EQ(MailRecords(), 0u);
}

// A clean line at 33,600 bit/s whose modems hold about 20 KB each way: answers arrive seconds
// after what they answer, and both halves of the call must still move every file.
TEST_F(NoisyLineTest, SlowLineWithDeepBuffersMovesBothBatches)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    const std::string attach = RandomBytes(40 * 1024, 23);
    QueueMailWithAttach(attach);
    IfcicoBoss boss(scratch_.File("boss"));
    const std::string bossFile = RandomBytes(20 * 1024, 32);
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.bin", bossFile);
    FakeModemOptions slow;
    slow.bytesPerSecond = 3360;
    slow.bufferLimit = 20 * 1024;
    ModemBank modems(scratch_.File("modem"),
                     {{slow, [&boss](RemoteLine& remote) { boss.Answer(remote); }}});
    AddToPollQueue("2:280/1.0");

    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_TRUE(ReadWholeFile(boss.ProtectedInbound() + "attach.bin") == attach);
    EXPECT_TRUE(ReadWholeFile(scratch_.File("in/bossfile.bin")) == bossFile)
        << ReadWholeFile(scratch_.File("tw.log"));
    EXPECT_TRUE(MarkedSent("2.msg"));
}

// The boss confirmed our packet, then the line broke before the attached file was whole: the next
// run sends only the file, and the boss gets the attach message once.
TEST_F(NoisyLineTest, AttachMessageCutAfterItsPacketReachesIfcicoOnce)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    settings_.configuration.modemRetryMax = 1; // each run makes one call
    ReplaceSettings(settings_);
    const std::string attach = RandomBytes(100 * 1024, 27);
    QueueMailWithAttach(attach);
    IfcicoBoss boss(scratch_.File("boss"));
    auto answer = [&boss](RemoteLine& remote) { boss.Answer(remote); };
    std::string seen;
    FakeModemOptions breaking;
    breaking.hangUpAfter = [&seen](bool fromCaller, std::string_view piece) {
        return HangUpAfterFirstFileConfirmed(fromCaller, piece, seen);
    };
    ModemBank modems(scratch_.File("modem"), {{breaking, answer}, Answering(answer)});
    AddToPollQueue("2:280/1.0");
    (void)RunPolling(kQuickTiming);
    ASSERT_EQ(CopiesIn(boss.ProtectedInbound(), kAttachNote), 1u);
    ASSERT_FALSE(MarkedSent("2.msg"));

    StartNewRun();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    ASSERT_EQ(modems.Dialled().size(), 2u);
    EXPECT_TRUE(ReadWholeFile(boss.ProtectedInbound() + "attach.bin") == attach);
    EXPECT_EQ(CopiesIn(boss.ProtectedInbound(), kAttachNote), 1u);
    EXPECT_TRUE(MarkedSent("2.msg"));
    EXPECT_EQ(MailRecords(), 0u);
}

TEST_F(NoisyLineTest, AttachMessageCutAfterItsPacketReachesBinkdOnce)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    const std::string attach = RandomBytes(2 * 1024 * 1024, 28);
    QueueMailWithAttach(attach);
    // The connection breaks as soon as the boss has confirmed the packet.
    CuttingRelay relay(boss.Port(), CuttingRelay::Direction::ToClient, 0, "01180001.pkt");
    settings_.bossTable[0].bossPhone = "binkp:127.0.0.1:" + std::to_string(relay.Port());
    settings_.configuration.modemRetryMax = 1;
    ReplaceSettings(settings_);
    AddToPollQueue("2:280/1.0");
    (void)RunPolling(kQuickTiming);
    ASSERT_EQ(CopiesIn(boss.SecureInbound(), kAttachNote), 1u);
    ASSERT_FALSE(MarkedSent("2.msg"));

    settings_.bossTable[0].bossPhone = boss.Number();
    ReplaceSettings(settings_);
    StartNewRun();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_TRUE(ReadWholeFile(boss.SecureInbound() + "attach.bin") == attach);
    EXPECT_EQ(CopiesIn(boss.SecureInbound(), kAttachNote), 1u);
    EXPECT_TRUE(MarkedSent("2.msg"));
    EXPECT_EQ(MailRecords(), 0u);
}
