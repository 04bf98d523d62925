#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "binkd_peer.h"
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
    PollRunCounts counts;
    EXPECT_EQ(RunPolling(kQuickTiming, {}, counts, FinishedBox::WithSummary), RunEnd::Finished);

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
    EXPECT_EQ(windows_.Boxes(),
              Box("Information", "Polling is finished: 5 messages sent, 2 files sent, 1 file "
                                 "received from 2:280/1"));
}

// A boss written "2:280/1", as the Boss page once stored it, is the 2:280/1.0 that the remote
// presents: its mail goes out.
TEST_F(PollTest, MailIsMatchedToTheCalledSystemByAddressNotByText)
{
    SetField(settings_.bossTable[0].bossAddressString, "2:280/1");
    ReplaceSettings(settings_);
    WriteMessage("1.msg", MessageDraft{});
    MainPackNetmail();
    ASSERT_EQ(MailRecords(), 1u);
    ModemBank modems(scratch_.File("modem"), {Answering(Boss())});
    AddToPollQueue("2:280/1");
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_TRUE(std::filesystem::exists(scratch_.File("remote/01180001.pkt")));
    EXPECT_EQ(MailRecords(), 0u);
    EXPECT_TRUE(Logged("Transfer successfull"));
}

// A remote that does not present the called address gets none of its mail: the call is not
// reported complete and the system stays queued until its tries are used up.
TEST_F(PollTest, ACallThatLeftTheMailBehindIsNotComplete)
{
    settings_.configuration.modemRetryMax = 1;
    ReplaceSettings(settings_);
    WriteMessage("1.msg", MessageDraft{});
    MainPackNetmail();
    ModemBank modems(
        scratch_.File("modem"), {Answering([this](RemoteLine& remote) {
            std::string data = BossEmsiData("SECRET");
            data.replace(data.find("2:280/1@fidonet 2:280/2"), 23, "2:280/9");
            ASSERT_TRUE(AnswerEmsi(remote, data));
            EXPECT_EQ(remote.Run({"rz", "-b", "-q"}, scratch_.File("remote")), 0);
            WriteWholeFile(scratch_.File("remote/boss.pkt"), "from the boss");
            EXPECT_EQ(remote.Run({"sz", "-b", "-q", "boss.pkt"}, scratch_.File("remote")), 0);
        })});
    AddToPollQueue("2:280/1.0");
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_FALSE(Logged("Transfer successfull"));
    EXPECT_FALSE(Logged("Everybody is polled"));
    EXPECT_TRUE(Logged("Mail for 2:280/1.0 was not sent, it stays queued"));
    EXPECT_TRUE(Logged("2:280/1.0 has been removed from the pollqueue"));
    EXPECT_EQ(MailRecords(), 1u);
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("remote/01180001.pkt")));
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

TEST_F(PollTest, AFileWithTheLongestNameArrivesThroughSz)
{
    const std::string name = std::string(250, 'n') + ".bin";
    ModemBank modems(
        scratch_.File("modem"), {Answering([this, &name](RemoteLine& remote) {
            ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
            EXPECT_EQ(remote.Run({"rz", "-b", "-q"}, scratch_.File("remote")), 0);
            WriteWholeFile(scratch_.File("remote/" + name), "long named");
            EXPECT_EQ(remote.Run({"sz", "-b", "-q", name}, scratch_.File("remote")), 0);
        })});
    AddToPollQueue("2:280/1.0");
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_TRUE(Logged("Transfer successfull"));
    EXPECT_EQ(ReadWholeFile(scratch_.File("in/" + name)), "long named");
}

TEST_F(PollTest, NoPauseAfterTheLastTry)
{
    settings_.configuration.modemRetryDelay = 1000; // seconds of ticks: only the abort ends it
    settings_.configuration.modemRetryMax = 1;
    ReplaceSettings(settings_);
    std::thread stopper;
    windows_.OnMessage([&stopper](const RecordingWindowPort::Message& message) {
        if (message.message == WMP_LOG_LINE && message.text == "No connection could be made")
            stopper = std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                AbortPolling();
            });
    });
    ModemBank modems(scratch_.File("modem"), {Busy()});
    AddToPollQueue("2:280/1.0");
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    stopper.join();
    windows_.OnMessage({});
    EXPECT_TRUE(Logged("2:280/1.0 has been removed from the pollqueue"));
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

// One system's failure ends no other call: a port that cannot be opened fails the modem boss
// alone, and systems that can never be called leave the queue at once, each with its reason.
TEST_F(PollTest, OneSystemsFailureEndsNoOtherCall)
{
    settings_.configuration.modemComportString = scratch_.File("no-such-port");
    settings_.configuration.modemRetryMax = 2;
    const std::string internet = "binkp:127.0.0.1:" + std::to_string(FreeLoopbackPort());
    settings_.bossTable[1].bossPhone = internet;
    SetBoss(settings_.bossTable[2], "Boss Three", {2, 280, 3, 0}, {2, 280, 3, 5});
    ReplaceSettings(settings_);
    AddToPollQueue("2:280/7.0"); // a boss's address before it changed
    AddToPollQueue("2:280/3.0"); // a boss without a number
    QueueAllBosses();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_TRUE(Logged("2:280/7.0 is no boss and the nodelist cannot be read"));
    EXPECT_TRUE(Logged("no phone number or internet address for 2:280/3.0"));
    EXPECT_EQ(LinesStartingWith("Calling "),
              (std::vector<std::string>{"Calling 2:280/2.0 (" + internet + ")",
                                        "Calling 2:280/2.0 (" + internet + ")"}));
    for (const char* removed : {"2:280/7.0", "2:280/3.0", "2:280/1.0", "2:280/2.0"})
        EXPECT_TRUE(Logged(std::string(removed) + " has been removed from the pollqueue"));
    EXPECT_FALSE(Logged("This message shouldn't be displayed because it means there is really "
                        "something wrong."));
    std::vector<RecordingWindowPort::Box> boxes = windows_.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().text, "Unable to open " + scratch_.File("no-such-port"));
    EXPECT_TRUE(Queued().empty());
}

TEST_F(PollTest, EmptyQueueFinishesAtOnce)
{
    ContinuePolling();
    EXPECT_EQ(RunPolling(kQuickTiming), RunEnd::Finished);
    EXPECT_EQ(windows_.LogLines(),
              (std::vector<std::string>{"Polling has been finished"})); // no sound is set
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
         << counts.filesSent << ", mailReceived " << counts.mailReceived << ", messagesSent "
         << counts.messagesSent << ", attachesSent " << counts.attachesSent << ", filesReceived "
         << counts.filesReceived << ", systems " << counts.systems.size() << "}";
}

// The counts a headless caller decides from: one call that reached the boss, which presented both
// queued addresses, took our packet and sent its own; and two systems that were never reached.
TEST_F(PollTest, RunCountsWhatItReachedDroppedAndSent)
{
    WriteMessage("1.msg", MessageDraft{});
    MainPackNetmail();
    {
        ModemBank modems(scratch_.File("modem"), {Answering(Boss())});
        QueueAllBosses();
        PollRunCounts counts;
        EXPECT_EQ(RunPolling(kQuickTiming, {}, counts), RunEnd::Finished);
        EXPECT_EQ(counts, (PollRunCounts{2, 0, 1, true, 1, 0, 1, {"2:280/1.0"}}));
    }
    settings_.configuration.modemRetryMax = 1;
    ReplaceSettings(settings_);
    ModemBank modems(scratch_.File("modem"), {Busy(), Busy()});
    QueueAllBosses();
    PollRunCounts counts{9, 9, 9, true, 9, 9, 9, {"1:2/3"}}; // a run starts from nothing
    EXPECT_EQ(RunPolling(kQuickTiming, {}, counts), RunEnd::Finished);
    EXPECT_EQ(counts, (PollRunCounts{0, 2, 0, false, 0, 0, 0, {}}));
}
