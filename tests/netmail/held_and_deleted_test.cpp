#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "netmail/deleted_messages.h"
#include "netmail/held_mail.h"
#include "netmail/mail_queue.h"
#include "netmail/netmail_scan.h"
#include "netmail_fixture.h"
#include "platform/process_lock.h"
#include "poll/poll_queue.h"

namespace {

class HeldMailTest : public NetmailTest {
protected:
    ~HeldMailTest() override
    {
        std::scoped_lock hold(ProcessLock());
        MailQueue().DeleteAll();
    }

    // Whether each queued packet is held, in queue order.
    static std::vector<std::pair<std::string, bool>> HeldMarks()
    {
        std::vector<std::pair<std::string, bool>> marks;
        std::scoped_lock hold(ProcessLock());
        for (const MailQueuePacket& packet : MailQueue())
            marks.emplace_back(FormatNetAddress(packet.bossAddress), packet.held);
        return marks;
    }
};

TEST_F(HeldMailTest, AHoldOutlivesTheScanUntilReleased)
{
    WriteMessage("1.MSG", {});
    MessageDraft other;
    other.destination = {2, 281, 3, 0};
    other.origin = {2, 281, 3, 9};
    WriteMessage("2.MSG", other);
    Publish();
    ASSERT_TRUE(PackNetmail());
    using Marks = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(HeldMarks(), (Marks{{"2:280/1.0", false}, {"2:281/3.0", false}}));

    ASSERT_TRUE(SetDestinationHeld({2, 281, 3, 0}, true));
    EXPECT_EQ(HeldMarks(), (Marks{{"2:280/1.0", false}, {"2:281/3.0", true}}));
    ASSERT_TRUE(SetDestinationHeld({2, 281, 3, 0}, true)); // twice is once
    EXPECT_EQ(ReadWholeFile(kHeldMailName), "2:281/3.0\n");
    ASSERT_TRUE(PackNetmail()); // a new scan keeps the hold
    EXPECT_EQ(HeldMarks(), (Marks{{"2:280/1.0", false}, {"2:281/3.0", true}}));

    // Held mail queues no poll; the other destination's does.
    ClearPollQueue();
    QueueAllMail();
    QueueBossesWithMail();
    std::vector<std::string> polled;
    {
        std::scoped_lock hold(ProcessLock());
        for (const PollQueueEntry& entry : PollQueue())
            polled.emplace_back(FieldText(entry.address));
    }
    EXPECT_EQ(polled, std::vector<std::string>{"2:280/1.0"});
    ClearPollQueue();
    StartRequest() = false;

    ASSERT_TRUE(SetDestinationHeld({2, 281, 3, 0}, false));
    EXPECT_EQ(HeldMarks(), (Marks{{"2:280/1.0", false}, {"2:281/3.0", false}}));
    EXPECT_EQ(ReadWholeFile(kHeldMailName), "");
}

TEST_F(HeldMailTest, DeletedMessagesAreMovedNeverOverwritten)
{
    WriteRaw("12.MSG", "first");
    std::optional<std::string> first = MoveMessageToDeleted(NetmailDir(), "12.MSG");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, NetmailDir() + "deleted/12.MSG");
    EXPECT_FALSE(std::filesystem::exists(NetmailDir() + "12.MSG"));
    EXPECT_EQ(ReadWholeFile(*first), "first");

    // The same name again, and a name the user put there himself: both stay as they were.
    WriteRaw("12.MSG", "second");
    WriteWholeFile(NetmailDir() + "deleted/12~1.MSG", "the user's");
    std::optional<std::string> second = MoveMessageToDeleted(NetmailDir(), "12.MSG");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, NetmailDir() + "deleted/12~2.MSG");
    EXPECT_EQ(ReadWholeFile(*second), "second");
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "deleted/12.MSG"), "first");
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "deleted/12~1.MSG"), "the user's");
    EXPECT_TRUE(Logged("Moved " + NetmailDir() + "12.MSG to " + *second));

    EXPECT_FALSE(MoveMessageToDeleted(NetmailDir(), "13.MSG")); // there is none
    EXPECT_TRUE(
        Logged("Unable to move " + NetmailDir() + "13.MSG to " + NetmailDir() + "deleted/"));
}

} // namespace
