#include <filesystem>

#include "binkp_fixture.h"
#include "binkp_remote.h"
#include "core/transfer_status.h"
#include "platform/file_status.h"

using namespace std::chrono_literals;

namespace {

enum : int { kNul = 0, kAdr, kPwd, kFile, kOk, kEob, kGot, kErr, kBsy, kGet, kSkip };

} // namespace

// Calls to a scripted boss for what binkd will not do on request.
class BinkpRemoteTest : public BinkpTest {
protected:
    BinkpRemoteTest() { options_.internet.session = {5s, 5s}; }

    CallResult Call(const BinkpRemote& remote) { return CallAt(remote.Number()); }

    void QueueAttach(const std::string& content)
    {
        WriteWholeFile(scratch_.File("01180001.pkt"), content);
        QueueForBoss(scratch_.File("01180001.pkt"));
    }

    // Both sides' end of batch: ours came while the remote's files were confirmed, then one
    // empty batch each.
    static void EndBatches(BinkpRemote& remote)
    {
        remote.SendCommand(kEob, "");
        EXPECT_TRUE(remote.Expect(kEob));
        remote.SendCommand(kEob, "");
        EXPECT_TRUE(remote.AwaitClose());
    }

    std::vector<std::string> Incoming() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(incoming_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(BinkpRemoteTest, RemoteErrorAtEachStage)
{
    struct Case {
        const char* stage;
        std::function<void(BinkpRemote&)> script;
        CallResult want;
    };
    const Case cases[] = {
        {"before its address", [](BinkpRemote& r) { r.SendCommand(kErr, "Go away"); },
         CallResult::HandshakeFailed},
        {"in answer to our password",
         [](BinkpRemote& r) {
             r.SendCommand(kAdr, "2:280/1@fidonet");
             EXPECT_TRUE(r.Expect(kPwd));
             r.SendCommand(kErr, "Go away");
         },
         CallResult::PasswordRefused},
        {"during the transfer",
         [](BinkpRemote& r) {
             ASSERT_TRUE(r.Greet());
             EXPECT_TRUE(r.Expect(kFile));
             r.SendCommand(kErr, "Go away");
         },
         CallResult::SendFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        SendList().DeleteAll();
        QueueAttach("x");
        BinkpRemote remote(c.script);
        EXPECT_EQ(Call(remote), c.want);
        EXPECT_TRUE(Logged("Remote error: Go away"));
        MailQueue().DeleteAll();
    }
}

TEST_F(BinkpRemoteTest, SilenceEndsTheCall)
{
    options_.internet.session = {1s, 1s};
    {
        BinkpRemote remote([](BinkpRemote& r) { EXPECT_TRUE(r.AwaitClose(5s)); });
        EXPECT_EQ(Call(remote), CallResult::HandshakeFailed);
        EXPECT_TRUE(Logged("No answer from the remote, handshake given up"));
    }
    QueueAttach("x");
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        EXPECT_TRUE(r.AwaitClose(5s)); // takes the file, never confirms it
    });
    EXPECT_EQ(Call(remote), CallResult::SendFailed);
    EXPECT_TRUE(Logged("The remote has been silent too long, session ended"));
}

TEST_F(BinkpRemoteTest, MalformedFrameEndsTheCall)
{
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendRaw(std::string("\x80\x00", 2)); // a command frame without its command
        EXPECT_TRUE(r.Expect(kErr));
    });
    EXPECT_EQ(Call(remote), CallResult::ReceiveFailed);
    EXPECT_TRUE(Logged("The remote sent a malformed frame, session ended"));
}

TEST_F(BinkpRemoteTest, TakesDataFramesOfAnyLength)
{
    std::string content;
    std::vector<std::size_t> lengths = {1, 2, 3, 255, 256, 4096, 32767, 32766, 1, 32767};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        content += std::string(lengths[i], static_cast<char>('a' + i));
    BinkpRemote remote([&](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "frames.bin " + std::to_string(content.size()) + " 1700000000 0");
        std::size_t at = 0;
        for (std::size_t length : lengths) {
            r.SendData(content.substr(at, length));
            at += length;
        }
        EXPECT_EQ(r.Expect(kGot), "frames.bin " + std::to_string(content.size()) + " 1700000000");
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_TRUE(ReadWholeFile(incoming_ + "frames.bin") == content);
    EXPECT_EQ(std::filesystem::file_time_type::clock::to_sys(
                  std::filesystem::last_write_time(incoming_ + "frames.bin")),
              std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
}

TEST_F(BinkpRemoteTest, HostileNamesStayInsideTheInboundDirectory)
{
    struct Case {
        const char* offered;
        const char* storedAs; // null: refused with M_SKIP
    };
    const Case cases[] = {
        {"..\\x2f..\\x2fup.txt", "up.txt"},
        {"sub/evil.txt", "evil.txt"},
        {"C:\\x5cdos.txt", "dos.txt"},
        {"ctl\\x01.txt", "ctl_.txt"},
        {"..", nullptr},
        {"up\\x2f..", nullptr},
        {".", nullptr},
    };
    BinkpRemote remote([&](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.offered);
            r.SendCommand(kFile, std::string(c.offered) + " 4 1700000000 0");
            r.SendData("evil");
            const std::string args = std::string(c.offered) + " 4 1700000000";
            EXPECT_EQ(r.Expect(c.storedAs != nullptr ? kGot : kSkip), args);
        }
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_EQ(Incoming(),
              (std::vector<std::string>{".partial", "ctl_.txt", "dos.txt", "evil.txt", "up.txt"}));
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("up.txt")));
    EXPECT_TRUE(Logged("Unsafe file name up/.. refused, file skipped"));
}

TEST_F(BinkpRemoteTest, GotOnlyForAFileHeldWholeAndSkipForOneThatCannotBeStored)
{
    WriteWholeFile(incoming_ + "a", "held");
    for (int n = 1; n <= 20; ++n)
        WriteWholeFile(incoming_ + "a." + std::to_string(n), "another file");
    const std::time_t heldTime = QueryFileStatus(incoming_ + "a")->modified;
    const std::string held = "a 4 " + std::to_string(heldTime);
    const std::string newer = "a 5 " + std::to_string(heldTime + 3600);
    {
        BinkpRemote remote([&](BinkpRemote& r) {
            ASSERT_TRUE(r.Greet());
            r.SendCommand(kFile, held + " 0");
            EXPECT_EQ(r.Expect(kGot), held);
            r.SendCommand(kFile, newer + " 0");
            r.SendData("fresh");
            EXPECT_EQ(r.Expect(kGot), newer);
            EndBatches(r);
        });
        EXPECT_EQ(Call(remote), CallResult::Success);
    }
    EXPECT_EQ(ReadWholeFile(incoming_ + "a"), "held");
    EXPECT_EQ(ReadWholeFile(incoming_ + "a.21"), "fresh");
    EXPECT_TRUE(Logged("Local file is older, receiving as " + incoming_ + "a.21"));

    // Nowhere to put a file: it stays with the remote, and the call did not receive everything.
    std::filesystem::remove_all(incoming_ + ".partial");
    WriteWholeFile(incoming_ + ".partial", "in the way");
    BinkpRemote remote([&](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "b.txt 3 1700000000 0");
        r.SendData("bbb");
        EXPECT_EQ(r.Expect(kSkip), "b.txt 3 1700000000");
        r.SendCommand(kFile, held + " 0");
        EXPECT_EQ(r.Expect(kGot), held);
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::ReceiveFailed);
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "b.txt"));
    EXPECT_TRUE(LoggedPart("b.txt (Not a directory), file not received"));
}

// Files sent one after the other without a pause are confirmed together; the rules for a name
// already taken still see the file of that name that came just before.
TEST_F(BinkpRemoteTest, FilesOfOneNameInOneBurstFollowTheRules)
{
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        for (const char* offer :
             {"same 5 1700000000 0", "same 5 1700000000 0", "same 5 1700003600 0"}) {
            r.SendCommand(kFile, offer);
            r.SendData(std::string(offer).ends_with("3600 0") ? "newer" : "first");
        }
        for (const char* confirmed :
             {"same 5 1700000000", "same 5 1700000000", "same 5 1700003600"})
            EXPECT_EQ(r.Expect(kGot), confirmed);
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_EQ(Incoming(), (std::vector<std::string>{".partial", "same", "same.1"}));
    EXPECT_EQ(ReadWholeFile(incoming_ + "same"), "first");
    EXPECT_EQ(ReadWholeFile(incoming_ + "same.1"), "newer");
    EXPECT_TRUE(Logged("Local and remote file have the same date/time and size, skipping"));
}

TEST_F(BinkpRemoteTest, AFileThatChangesWhileItIsSentIsNotMarkedSent)
{
    constexpr std::time_t kOfferedTime = 1700000000;
    const std::string content(kOfferedFileSize, 'S');
    const std::string path = scratch_.File("01180001.pkt");
    for (const ChangedFileCase& c : ChangedFileCases()) {
        SCOPED_TRACE(c.what);
        MailQueue().DeleteAll();
        QueueAttach(content);
        ASSERT_TRUE(SetModified(path, kOfferedTime));
        BinkpRemote remote([&](BinkpRemote& r) {
            ASSERT_TRUE(r.Greet());
            const std::optional<std::string> offer = r.Expect(kFile);
            ASSERT_EQ(offer, "01180001.pkt 5000 1700000000 0");
            WriteWholeFile(path, c.contentAfterOffer);
            EXPECT_TRUE(SetModified(path, c.changeDate ? kOfferedTime + 60 : kOfferedTime));
            r.SendCommand(kGot, "01180001.pkt 5000 1700000000");
            EndBatches(r);
        });
        EXPECT_EQ(Call(remote), CallResult::Success);
        EXPECT_EQ(SentFlags(), (std::vector<std::pair<std::string, std::uint32_t>>{
                                   {path, c.markedSent ? 1u : 0u}}));
        EXPECT_EQ(Logged(path + " changed while it was sent, not marked as sent"), !c.markedSent);
    }
}

TEST_F(BinkpRemoteTest, SizesThatDoNotFit)
{
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "huge.bin 9000000000000000000 1700000000 0");
        EXPECT_EQ(r.Expect(kSkip), "huge.bin 9000000000000000000 1700000000");
        r.SendCommand(kFile, "wild.bin 99999999999999999999 1700000000 0");
        EXPECT_TRUE(r.Expect(kErr));
    });
    EXPECT_EQ(Call(remote), CallResult::ReceiveFailed);
    EXPECT_TRUE(Logged("No room for huge.bin, 9000000000000000000 bytes, file skipped"));
    EXPECT_TRUE(LoggedPart("unusable arguments \"wild.bin 99999999999999999999"));
}

TEST_F(BinkpRemoteTest, MoreDataThanTheSizeEndsTheCallAndStoresNothing)
{
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "short.txt 3 1700000000 0");
        r.SendData("toolong");
        EXPECT_TRUE(r.Expect(kErr));
    });
    EXPECT_EQ(Call(remote), CallResult::ReceiveFailed);
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "short.txt"));
    EXPECT_TRUE(
        Logged("The remote sent more of short.txt than its size of 3 bytes, session ended"));
}

TEST_F(BinkpRemoteTest, PasswordInClearOnlyWithoutAChallenge)
{
    BinkpRemote remote([](BinkpRemote& r) {
        r.SendCommand(kAdr, "2:280/1@fidonet");
        EXPECT_EQ(r.Expect(kPwd), "SECRET");
        r.SendCommand(kOk, "secure");
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_TRUE(Logged("The remote offers no CRAM-MD5, the password goes in clear"));
}

TEST_F(BinkpRemoteTest, AnswersTheChallengeWithTheDigest)
{
    BinkpRemote remote([](BinkpRemote& r) {
        EXPECT_EQ(r.Greet(), "CRAM-MD5-c2601fb04fbb9580d122841aed19b3d4");
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_FALSE(LoggedPart("in clear"));
}

TEST_F(BinkpRemoteTest, AnotherSystemThanTheCalledOneIsRefused)
{
    BinkpRemote remote([](BinkpRemote& r) {
        r.SendCommand(kNul, "OPT CRAM-MD5-9250434abd8de3fe333ed0318254eaee");
        r.SendCommand(kAdr, "2:280/9@fidonet 2:280/10");
        EXPECT_EQ(r.Expect(kErr), "Wrong address");
    });
    EXPECT_EQ(Call(remote), CallResult::WrongSystem);
    EXPECT_TRUE(Logged("The remote presented 2:280/9@fidonet 2:280/10, not the called system "
                       "2:280/1.0"));
}

// Non-reliable mode costs each file a round trip: asked for only when a partial file waits.
TEST_F(BinkpRemoteTest, NonReliableModeOnlyWhenAPartialFileWaits)
{
    settings_.configuration.optionDebugEmsi = 1;
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "whole.bin 5 1700000000 0");
        r.SendData("01234");
        EXPECT_EQ(r.Expect(kGot), "whole.bin 5 1700000000");
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_EQ(ReadWholeFile(incoming_ + "whole.bin"), "01234");
    EXPECT_TRUE(LoggedPart("binkp: send command 0 \"NDL TCP,BINKP\""));
    EXPECT_FALSE(LoggedPart("OPT NR"));
}

TEST_F(BinkpRemoteTest, NonReliableOfferIsAnsweredWithTheHeldBytes)
{
    settings_.configuration.optionDebugEmsi = 1;
    std::filesystem::create_directories(incoming_ + ".partial");
    WriteWholeFile(incoming_ + ".partial/10.1700000000.nr.bin", "01234"); // an earlier call's
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "nr.bin 10 1700000000 -1");
        EXPECT_EQ(r.Expect(kGet), "nr.bin 10 1700000000 5");
        r.SendCommand(kFile, "nr.bin 10 1700000000 5");
        r.SendData("56789");
        EXPECT_EQ(r.Expect(kGot), "nr.bin 10 1700000000");
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    EXPECT_EQ(ReadWholeFile(incoming_ + "nr.bin"), "0123456789");
    EXPECT_TRUE(LoggedPart("binkp: send command 0 \"OPT NR\""));
}

TEST_F(BinkpRemoteTest, StatusPageFollowsTheFileAndTheUserCanStop)
{
    // The user stops polling once the status page shows the file.
    windows_.OnMessage([this](const RecordingWindowPort::Message& message) {
        if (message.message == WMP_STATUS_NEWFILE)
            abort_ = true;
    });
    BinkpRemote remote([&](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "slow.bin 1000000 1700000000 0");
        r.SendData(std::string(32767, 'p'));
        EXPECT_TRUE(r.AwaitClose());
    });
    EXPECT_EQ(Call(remote), CallResult::UserAbort);
    EXPECT_TRUE(Logged("Stopped on request of the user"));
    EXPECT_TRUE(LoggedPart("Failed to receive slow.bin, received "));
    EXPECT_TRUE(std::filesystem::exists(incoming_ + ".partial/1000000.1700000000.slow.bin"));
    EXPECT_FALSE(std::filesystem::exists(incoming_ + "slow.bin"));
    const TransferStatus status = TransferStatusSnapshot();
    EXPECT_EQ(FieldText(status.currentFile), "slow.bin");
    EXPECT_EQ(status.currentSize, 1000000u);
}

TEST_F(BinkpRemoteTest, ProgressReachesTheWholeFile)
{
    const std::string content(200000, 'c');
    BinkpRemote remote([&](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kFile, "whole.bin 200000 1700000000 0");
        for (std::size_t at = 0; at < content.size(); at += 32767)
            r.SendData(content.substr(at, 32767));
        EXPECT_TRUE(r.Expect(kGot));
        EndBatches(r);
    });
    EXPECT_EQ(Call(remote), CallResult::Success);
    const TransferStatus status = TransferStatusSnapshot();
    EXPECT_EQ(status.bytesDone, 200000u);
    int progress = 0;
    for (const RecordingWindowPort::Message& message : windows_.Messages())
        progress += message.message == WMP_STATUS_PROGRESS ? 1 : 0;
    EXPECT_GE(progress, 1);
}

TEST_F(BinkpRemoteTest, DebugLinesNeverShowThePasswordAndRemoteTextsStayOnOneLine)
{
    settings_.configuration.optionDebugEmsi = 1;
    BinkpRemote remote([](BinkpRemote& r) {
        ASSERT_TRUE(r.Greet());
        r.SendCommand(kErr, "Go\naway\x1b[2J caf\xc3\xa9 \xc2\x9b"
                            "31m \xff\xc3");
    });
    EXPECT_EQ(Call(remote), CallResult::ReceiveFailed);
    EXPECT_TRUE(Logged("Remote error: Go?away?[2J caf\xc3\xa9 ?31m \\xff\\xc3"));
    EXPECT_TRUE(LoggedPart("binkp: send command 2 \"...\""));
    EXPECT_FALSE(LoggedPart("SECRET"));
    EXPECT_FALSE(LoggedPart("c2601fb04fbb9580d122841aed19b3d4"));
}
