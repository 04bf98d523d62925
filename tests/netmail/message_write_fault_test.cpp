#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "fault_injection.h"
#include "netmail/file_order.h"
#include "netmail/mail_queue.h"
#include "netmail/message_writer.h"
#include "netmail_fixture.h"
#include "platform/process_lock.h"

namespace {

class MessageWriteFaultTest : public NetmailTest {
protected:
    ~MessageWriteFaultTest() override { DisarmFaults(); }

    static std::vector<std::string> QueuedMessages()
    {
        std::vector<std::string> names;
        std::scoped_lock hold(ProcessLock());
        for (const MailQueuePacket& record : MailQueue()) {
            for (const MailQueueEntry& entry : record.entries)
                names.push_back(entry.msgName);
        }
        return names;
    }

    [[nodiscard]] bool Exists(const std::string& name) const
    {
        return std::filesystem::exists(NetmailDir() + name);
    }
};

TEST_F(MessageWriteFaultTest, ManagerRequestNotWrittenWholeIsReportedAndNotQueued)
{
    ArmFault({FaultOperation::Write, "netmail/1.msg"});
    EXPECT_FALSE(WriteManagerMsg(settings_, settings_.bossTable[0], "AreaMgr", "%LIST"));
    EXPECT_EQ(FaultsFired(), 1);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Cannot write " + NetmailDir() + "1.msg. Aborting"}));
    EXPECT_FALSE(Exists("1.msg"));
    EXPECT_TRUE(QueuedMessages().empty());
    EXPECT_FALSE(std::filesystem::exists(TempDir() + "01180001.pkt"));
}

// The messages written before the failing one stay queued; the rest of the list is dropped.
TEST_F(MessageWriteFaultTest, FileSendStopsAtTheMessageNotWrittenWhole)
{
    ArmFault({FaultOperation::Write, "netmail/2.msg"});
    (void)SendFileOrder(settings_, FileOrderKind::Transmit, "2:280/1.0", "A\r\nB\r\nC\r\n");
    EXPECT_EQ(FaultsFired(), 1);
    const std::vector<std::string> boxes = BoxTexts(); // the first says there is no nodelist
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Cannot write " + NetmailDir() + "2.msg. Aborting");
    EXPECT_TRUE(Exists("1.msg"));
    EXPECT_FALSE(Exists("2.msg"));
    EXPECT_FALSE(Exists("3.msg"));
    EXPECT_EQ(QueuedMessages(), std::vector<std::string>{"1.msg"});
}

} // namespace
