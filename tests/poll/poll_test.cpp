#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "binkp_remote.h"
#include "core/poll_flags.h"
#include "netmail/mail_queue.h"
#include "netmail/netmail_scan.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"
#include "poll/poll_thread.h"
#include "poll_fixture.h"

using namespace std::chrono_literals;

TEST_F(PollTest, PollOfABossSendsTheMailAndSettlesIt)
{
    MessageDraft normal;
    WriteMessage("1.msg", normal);
    MessageDraft killSent;
    killSent.attribute |= MSG_KILLSENT;
    killSent.subject = "Kill me";
    WriteMessage("2.msg", killSent);
    WriteWholeFile(scratch_.File("files/deleted.txt"), std::string(5000, 'D'));
    MessageDraft attachDeleted;
    attachDeleted.attribute |= MSG_FILEATTACHED;
    attachDeleted.subject = scratch_.File("files/deleted.txt");
    attachDeleted.kludges = "\x01"
                            "FLAGS KFS\r";
    WriteMessage("3.msg", attachDeleted);
    WriteWholeFile(scratch_.File("files/truncated.txt"), std::string(3000, 'T'));
    MessageDraft attachTruncated = attachDeleted;
    attachTruncated.subject = scratch_.File("files/truncated.txt");
    attachTruncated.kludges = "\x01"
                              "FLAGS TFS\r";
    WriteMessage("4.msg", attachTruncated);
    MessageDraft request;
    request.attribute |= MSG_FILEREQUEST;
    request.subject = "FILES.ZIP";
    WriteMessage("5.msg", request);
    MainPackNetmail();
    ASSERT_EQ(MailRecords(), 1u);

    ModemBank modems(scratch_.File("modem"), {Answering(Boss())});
    QueueAllBosses();
    EXPECT_EQ(Queued(), (std::vector<std::string>{"2:280/1.0", "2:280/2.0"}));
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);

    // Our packet, request list and attaches went out; the boss's file came in.
    EXPECT_TRUE(std::filesystem::exists(scratch_.File("remote/01180001.pkt")));
    EXPECT_EQ(ReadWholeFile(scratch_.File("remote/01180001.req")).find("FILES.ZIP"), 0u);
    EXPECT_EQ(ReadWholeFile(scratch_.File("remote/deleted.txt")), std::string(5000, 'D'));
    EXPECT_EQ(ReadWholeFile(scratch_.File("remote/truncated.txt")), std::string(3000, 'T'));
    EXPECT_EQ(ReadWholeFile(scratch_.File("in/boss.pkt")), "from the boss");
    // The messages are settled.
    std::string sent = ReadWholeFile(scratch_.File("netmail/1.msg"));
    ASSERT_GE(sent.size(), 190u);
    EXPECT_NE(static_cast<unsigned char>(sent[186]) & MSG_SENT, 0);
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("netmail/2.msg")));
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("files/deleted.txt")));
    EXPECT_EQ(std::filesystem::file_size(scratch_.File("files/truncated.txt")), 0u);
    EXPECT_EQ(MailRecords(), 0u);
    // The boss presented 2:280/1 and 2:280/2: both entries left the queue after one call.
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(modems.Dialled(), (std::vector<std::string>{"555-0001"}));
    EXPECT_TRUE(Logged("Transfer successfull"));
    EXPECT_TRUE(Logged("Everybody is polled"));
    EXPECT_TRUE(Logged("Polling has been finished"));
    EXPECT_EQ(windows_.Boxes(), Box("Information", "Polling is finished"));
}

TEST_F(PollTest, UnreachedSystemsAreRetriedAndRemovedWhenANewPassBegins)
{
    ModemBank modems(scratch_.File("modem"), {Busy(), Busy(), Busy(), Busy(), Busy(), Busy()});
    QueueAllBosses();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_EQ(modems.Dialled(), (std::vector<std::string>{"555-0001", "555-0002", "555-0001",
                                                          "555-0002", "555-0001", "555-0002"}));
    EXPECT_EQ(LinesStartingWith("No connection could be made").size(), 6u);
    EXPECT_EQ(LinesStartingWith("2:280/"),
              (std::vector<std::string>{"2:280/1.0 has been removed from the pollqueue",
                                        "2:280/2.0 has been removed from the pollqueue"}));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(windows_.Boxes(), Box("Information", "Polling is finished"));
}

// Another call would meet the same answer: one try, and the boss leaves the queue at once.
TEST_F(PollTest, BossThatAnswersAsAnotherSystemIsTriedOnce)
{
    BinkpRemote remote([](BinkpRemote& r) {
        r.SendCommand(1, "2:280/9@fidonet"); // M_ADR
        EXPECT_TRUE(r.AwaitClose());
    });
    settings_.bossTable[0].bossPhone = remote.Number();
    ReplaceSettings(settings_);
    AddToPollQueue("2:280/1.0");
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_EQ(LinesStartingWith("Calling 2:280/1.0").size(), 1u);
    EXPECT_EQ(LinesStartingWith("2:280/"),
              (std::vector<std::string>{
                  "2:280/1.0 answered as another system, check its number on the Boss page",
                  "2:280/1.0 has been removed from the pollqueue"}));
    EXPECT_TRUE(Queued().empty());
}

TEST_F(PollTest, AbortDuringThePauseStopsTheRun)
{
    settings_.configuration.modemRetryDelay = 1000; // seconds of ticks: only the abort ends it
    ReplaceSettings(settings_);
    windows_.OnMessage([](const RecordingWindowPort::Message& message) {
        if (message.message == WMP_LOG_LINE && message.text == "No connection could be made")
            AbortPolling();
    });
    ModemBank modems(scratch_.File("modem"), {Busy(), Busy()});
    QueueAllBosses();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Stopped);
    windows_.OnMessage({});
    EXPECT_TRUE(Logged("Polling has been stopped on request of user"));
    EXPECT_EQ(modems.Dialled().size(), 1u);
    EXPECT_EQ(windows_.Boxes(), Box("Warning", "Polling is finished"));
    EXPECT_TRUE(AbortFlag());
    EXPECT_FALSE(StartRequest());
    EXPECT_EQ(Queued().size(), 2u);
}

TEST_F(PollTest, ModemThatCannotBeInitialisedStopsAndKeepsTheQueue)
{
    FakeModemOptions options;
    options.commandAnswer = "ERROR";
    ModemBank modems(scratch_.File("modem"), {{options, {}}});
    QueueAllBosses();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Stopped);
    EXPECT_TRUE(Logged("Unable to initialize modem, poll suspended"));
    EXPECT_EQ(windows_.Boxes(),
              (std::vector<RecordingWindowPort::Box>{{"Error", "Unable to initialize modem", false},
                                                     {"Warning", "Polling is finished", false}}));
    EXPECT_EQ(Queued(), (std::vector<std::string>{"2:280/1.0", "2:280/2.0"}));
}

TEST_F(PollTest, PortThatCannotBeOpenedFailsAndEmptiesTheQueue)
{
    settings_.configuration.modemComportString = scratch_.File("no-such-port");
    ReplaceSettings(settings_);
    QueueAllBosses();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Failed);
    EXPECT_TRUE(Logged("This message shouldn't be displayed because it means there is really "
                       "something wrong."));
    std::vector<RecordingWindowPort::Box> boxes = windows_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Unable to open " + scratch_.File("no-such-port"));
    EXPECT_EQ(boxes[1], (RecordingWindowPort::Box{"Error", "Polling is finished", false}));
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(AbortFlag());
}

TEST_F(PollTest, EmptyQueueFinishesAtOnce)
{
    ContinuePolling();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_EQ(windows_.LogLines(),
              (std::vector<std::string>{"SOUND: Now playing ><", "Polling has been finished"}));
    EXPECT_EQ(windows_.Boxes(), Box("Information", "Polling is finished"));
}

TEST_F(PollTest, QueueOperations)
{
    AddToPollQueue("2:280/9.0");
    AddToPollQueue("2:280/9.0");
    EXPECT_EQ(windows_.Count(WMP_POLLQUEUE_CHANGED), 1u); // nothing posted for a duplicate
    QueueAllBosses();
    QueueAllBosses();
    EXPECT_EQ(Queued(), (std::vector<std::string>{"2:280/9.0", "2:280/1.0", "2:280/2.0"}));
    EXPECT_TRUE(StartRequest());
    {
        std::scoped_lock hold(ProcessLock());
        PollQueue().Next(PollQueue().First())->state = PollState::Calling;
    }
    ClearPollQueue();
    EXPECT_EQ(Queued(), (std::vector<std::string>{"2:280/1.0"})); // the one being called stays
    AbortPolling();
    EXPECT_TRUE(AbortFlag());
    EXPECT_FALSE(StartRequest());
}

void PrintTo(const PollRunCounts& counts, std::ostream* out)
{
    *out << "{reached " << counts.reached << ", dropped " << counts.dropped << ", filesSent "
         << counts.filesSent << ", mailReceived " << counts.mailReceived << "}";
}

// The counts a headless caller decides from: one call that reached the boss, which presented both
// queued addresses, took our packet and sent one of its own; and two systems that were never
// reached.
TEST_F(PollTest, RunCountsWhatItReachedDroppedAndSent)
{
    WriteMessage("1.msg", MessageDraft{});
    MainPackNetmail();
    {
        ModemBank modems(scratch_.File("modem"), {Answering(Boss())});
        QueueAllBosses();
        PollRunCounts counts;
        EXPECT_EQ(RunPolling(kQuickTiming, {}, counts), RunEnd::Finished);
        EXPECT_EQ(counts, (PollRunCounts{2, 0, 1, true})); // the boss sent boss.pkt
    }
    settings_.configuration.modemRetryMax = 1;
    ReplaceSettings(settings_);
    ModemBank modems(scratch_.File("modem"), {Busy(), Busy()});
    QueueAllBosses();
    PollRunCounts counts{9, 9, 9}; // a run starts from nothing
    EXPECT_EQ(RunPolling(kQuickTiming, {}, counts), RunEnd::Finished);
    EXPECT_EQ(counts, (PollRunCounts{0, 2, 0}));
}
