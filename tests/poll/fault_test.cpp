#include <filesystem>

#include <gtest/gtest.h>

#include "binkd_peer.h"
#include "fault_injection.h"
#include "netmail/netmail_scan.h"
#include "poll_fixture.h"
#include "session/call_driver.h"

namespace {

bool IsMarkedSent(const std::string& path)
{
    std::string message = ReadWholeFile(path);
    return message.size() >= 190 && (static_cast<unsigned char>(message[186]) & MSG_SENT) != 0;
}

} // namespace

// A whole call, scan to status update, with one file operation failing: nothing may be settled
// that did not go out whole, and nothing may appear in dirIncoming that did not arrive whole.
TEST_F(PollTest, FailedFileOperationsNeverSettleOrDeliverHalfAFile)
{
    struct Case {
        const char* what;
        Fault fault;
        bool callSucceeds;
        std::string logLine; // the failure as the log tells it
    };
    const std::string attach = scratch_.File("files/attach.txt");
    const std::string message = scratch_.File("netmail/1.msg");
    const Case cases[] = {
        {"no fault", {FaultOperation::Read, "no such path", 1}, true, "Transfer successfull"},
        {"attach cannot be read",
         {FaultOperation::Read, "files/attach.txt", 2},
         false,
         "Unable to read " + attach},
        {"packet cannot be read",
         {FaultOperation::Read, "01180001.pkt", 1},
         false,
         "Unable to read " + scratch_.File("temp/01180001.pkt")},
        {"Sent bit cannot be written",
         {FaultOperation::Write, "netmail/1.msg", 1},
         true,
         "Cannot write " + message + ", it may not be marked as sent"},
        {"Sent bit cannot be flushed",
         {FaultOperation::Sync, "netmail/1.msg", 1},
         true,
         "Cannot write " + message + ", it may not be marked as sent"},
        {"inbound file cannot be written",
         {FaultOperation::Write, ".partial/", 1},
         false,
         "Unable to write " + scratch_.File("in/boss.pkt")},
        {"inbound file cannot be flushed",
         {FaultOperation::Sync, ".partial/", 1},
         false,
         "Unable to store " + scratch_.File("in/boss.pkt") + ", kept as "},
        {"inbound file cannot be renamed",
         {FaultOperation::Rename, ".partial/", 1},
         false,
         "Unable to store " + scratch_.File("in/boss.pkt") + ", kept as "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* directory : {"netmail", "in", "remote", "temp"}) {
            std::filesystem::remove_all(scratch_.File(directory));
            std::filesystem::create_directories(scratch_.File(directory));
        }
        windows_.Clear();
        WriteMessage("1.msg", MessageDraft{});
        WriteWholeFile(attach, std::string(300000, 'A'));
        MessageDraft attachMessage;
        attachMessage.attribute |= MSG_FILEATTACHED | MSG_KILLSENT;
        attachMessage.subject = attach;
        attachMessage.kludges = "\x01"
                                "FLAGS KFS\r";
        WriteMessage("2.msg", attachMessage);
        MainPackNetmail();

        ModemBank modems(scratch_.File("modem"), {Answering(Boss(Transfers::MayFail))});
        AddToPollQueue("2:280/1.0");
        ContinuePolling();
        ArmFault(c.fault);
        (void)RunPolling(kQuickTiming);
        int fired = FaultsFired();
        DisarmFaults();

        EXPECT_EQ(fired, std::string(c.what) == "no fault" ? 0 : 1);
        EXPECT_EQ(Logged("Transfer successfull"), c.callSucceeds);
        EXPECT_FALSE(LinesStartingWith(c.logLine).empty()) << c.logLine;
        // Settled only what went out whole.
        if (IsMarkedSent(message)) {
            EXPECT_TRUE(std::filesystem::exists(scratch_.File("remote/01180001.pkt")));
        }
        if (!std::filesystem::exists(attach)) {
            EXPECT_EQ(ReadWholeFile(scratch_.File("remote/attach.txt")), std::string(300000, 'A'));
        } else {
            EXPECT_TRUE(std::filesystem::exists(scratch_.File("netmail/2.msg")));
        }
        // dirIncoming shows the boss's file whole or not at all.
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.File("in"))) {
            if (entry.path().filename() != ".partial") {
                EXPECT_EQ(entry.path().filename(), "boss.pkt");
                EXPECT_EQ(ReadWholeFile(entry.path()), "from the boss");
            }
        }
        EXPECT_EQ(std::filesystem::exists(scratch_.File("in/boss.pkt")), c.callSucceeds);
        std::scoped_lock hold(ProcessLock());
        PollQueue().DeleteAll();
    }
}

// Files from a binkp boss reach the disk before they appear in dirIncoming and before the boss
// hears that we hold them; one whose flush fails stays with the boss and in .partial/ while the
// others arrive, and the next call takes it from there.
TEST_F(PollTest, AnInternetFileThatCannotBeFlushedStaysWithTheBoss)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss boss(scratch_.File("boss"));
    const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin"};
    for (const std::string& name : names)
        boss.QueueFileForPoint(name, "contents of " + name);
    ASSERT_TRUE(boss.Start());
    settings_.bossTable[0].bossPhone = boss.Number();
    ReplaceSettings(settings_);
    std::atomic<bool> abort{false};
    CallOptions options;
    options.abortFlag = &abort;

    ArmFault({FaultOperation::Sync, ".partial/", 2}); // the flush of two.bin
    const CallResult first = CallSystem("2:280/1.0", 1, options).result;
    const int fired = FaultsFired();
    DisarmFaults();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(first, CallResult::ReceiveFailed);
    EXPECT_FALSE(LinesStartingWith("Unable to store " + scratch_.File("in/two.bin")).empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool stored = name != "two.bin";
        EXPECT_EQ(std::filesystem::exists(scratch_.File("in/" + name)), stored);
        // binkd deletes a file sent with ^ once we confirmed it.
        EXPECT_NE(std::filesystem::exists(boss.Root() + "/files/" + name), stored);
    }
    EXPECT_EQ(ReadWholeFile(scratch_.File("in/one.bin")), "contents of one.bin");

    EXPECT_EQ(CallSystem("2:280/1.0", 1, options).result, CallResult::Success);
    EXPECT_EQ(ReadWholeFile(scratch_.File("in/two.bin")), "contents of two.bin");
    EXPECT_FALSE(std::filesystem::exists(boss.Root() + "/files/two.bin"));
}
