#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "netmail/netmail_scan.h"
#include "netmail_fixture.h"
#include "platform/process_lock.h"

namespace {

using namespace std::chrono_literals;

TEST(MatchRouteToTest, TokensFromLeftToRight)
{
    struct Case {
        NetAddress address;
        const char* list;
        bool want;
    };
    const Case cases[] = {
        {{2, 280, 5, 0}, "2:280/*", true},
        {{2, 280, 5, 0}, "2:280/* !2:280/5", false},
        {{2, 280, 55, 0}, "2:280/* !2:280/5", false}, // text prefix, not address
        {{2, 280, 6, 0}, "2:280/* !2:280/5", true},
        {{2, 2800, 1, 0}, "2:280/", false},
        {{2, 280, 10, 0}, "2:280/1", true},
        {{2, 280, 1, 7}, "2:280/1", true},
        {{9, 9, 9, 9}, "", true},         // empty list covers all
        {{9, 9, 9, 9}, "2:280/* ", true}, // empty token at the end
        {{9, 9, 9, 9}, "2:280/*", false},
        {{2, 280, 5, 0}, "!2:280/5 2:*", true}, // a later token wins
        {{2, 280, 5, 0}, "2:*8*", false},       // only a final "*" is a wildcard
        {{2, 280, 5, 0}, "2:* !", false},       // "!" alone excludes everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + FormatNetAddress(c.address));
        EXPECT_EQ(MatchRouteTo(c.address, c.list), c.want);
    }
}

TEST(SplitSubjectFilesTest, PasswordWordsStayWithTheirFile)
{
    struct Case {
        const char* subject;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"README !secret FILES", {"README !secret", "FILES"}},
        {"A.ZIP B.ZIP", {"A.ZIP", "B.ZIP"}},
        {"A.ZIP ", {"A.ZIP"}},
        {"A.ZIP !pw", {"A.ZIP !pw"}},
        {"A.ZIP  B.ZIP", {"A.ZIP", "B.ZIP"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(SplitSubjectFiles(c.subject), c.want);
    }
}

// A copy of the mail queue for assertions.
struct QueuedRecord {
    std::string boss;
    std::string point;
    std::string pktName;
    std::vector<MailQueueEntry> entries;
};

std::vector<QueuedRecord> QueueCopy()
{
    std::scoped_lock hold(ProcessLock());
    std::vector<QueuedRecord> copy;
    MailQueueList& queue = MailQueue();
    for (MailQueuePacket* record = queue.First(); record != nullptr; record = queue.Next(record))
        copy.push_back({std::string(FieldText(record->bossAddressString)),
                        std::string(FieldText(record->pointAddressString)),
                        std::string(record->pktName), record->entries});
    return copy;
}

class ScanTest : public NetmailTest {
protected:
    void Scan()
    {
        Publish();
        MainPackNetmail();
    }
};

TEST_F(ScanTest, NormalMailFollowsTheRouteLists)
{
    struct Case {
        const char* firstRoute;
        const char* secondRoute;
        const char* want; // boss address text, or "" for the warning
    };
    const Case cases[] = {
        {"2:280/*", "", "2:280/1.0"},
        {"2:280/* !2:280/5", "", "2:281/3.0"},
        {"2:280/* !2:280/5", "3:*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firstRoute) + " | " + c.secondRoute);
        port_.Clear();
        SetField(settings_.bossTable[0].routeTo, c.firstRoute);
        SetField(settings_.bossTable[1].routeTo, c.secondRoute);
        MessageDraft draft;
        draft.destination = {2, 280, 5, 0};
        WriteMessage("1.msg", draft);
        Scan();
        std::vector<QueuedRecord> queue = QueueCopy();
        if (std::string(c.want).empty()) {
            EXPECT_TRUE(queue.empty());
            EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                                      "I have a message but don't know where to send it to. Maybe "
                                      "you can figure it out yourself. It's message 1.msg "
                                      "addressed to 2:280/5.0"}));
            continue;
        }
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue[0].boss, c.want);
        ASSERT_EQ(queue[0].entries.size(), 1u);
        EXPECT_EQ(queue[0].entries[0].kind, MailKind::Normal);
    }
}

TEST_F(ScanTest, FreeSlotsNeverReceiveMail)
{
    settings_.bossTable[0] = BossInfo{}; // free slot, empty route list
    SetField(settings_.bossTable[1].routeTo, "");
    WriteMessage("1.msg", MessageDraft{});
    Scan();
    std::vector<QueuedRecord> queue = QueueCopy();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].boss, "2:281/3.0");
}

TEST_F(ScanTest, CrashMailGoesToTheBossOrStraightToTheNode)
{
    SetField(settings_.bossTable[0].passwordPacket, "SECRET");
    MessageDraft draft;
    draft.attribute = MSG_CRASH | MSG_KILLSENT;
    draft.origin = {2, 280, 1, 5};
    draft.destination = {2, 280, 5, 7};
    WriteMessage("1.msg", draft);
    draft.destination = {2, 280, 1, 0};
    draft.attribute = MSG_CRASH;
    WriteMessage("2.msg", draft);
    Scan();
    std::vector<QueuedRecord> queue = QueueCopy();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].boss, "2:280/5.0");
    EXPECT_EQ(queue[0].point, "2:280/1.5");
    EXPECT_EQ(queue[0].pktName, TempDir() + "01180005.pkt");
    EXPECT_EQ(queue[0].entries[0].killSent, 1);
    EXPECT_EQ(queue[1].boss, "2:280/1.0");
    EXPECT_EQ(queue[1].entries[0].killSent, 0);
    std::string packet = ReadWholeFile(TempDir() + "01180001.pkt");
    EXPECT_EQ(packet.substr(26, 8), std::string("SECRET\0\0", 8));
    EXPECT_EQ(ReadWholeFile(TempDir() + "01180005.pkt").substr(26, 8), std::string(8, '\0'));
}

TEST_F(ScanTest, RequestsAndAttachesGetOneEntryPerFile)
{
    WriteWholeFile(FilesDir() + "a.zip", "12345");
    MessageDraft draft;
    draft.attribute = MSG_FILEREQUEST;
    draft.subject = "README !secret FILES";
    WriteMessage("1.msg", draft);
    draft.attribute = MSG_FILEATTACHED;
    draft.kludges = "\x01"
                    "FLAGS KFS\r";
    draft.subject = FilesDir() + "a.zip " + FilesDir() + "gone.zip";
    WriteMessage("2.msg", draft);
    Scan();
    std::vector<QueuedRecord> queue = QueueCopy();
    ASSERT_EQ(queue.size(), 1u);
    const std::vector<MailQueueEntry>& entries = queue[0].entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_STREQ(entries[0].fileName, "README !secret");
    EXPECT_STREQ(entries[1].fileName, "FILES");
    EXPECT_EQ(entries[1].kind, MailKind::FileRequest);
    EXPECT_EQ(entries[2].fileName, FilesDir() + "a.zip");
    EXPECT_EQ(entries[2].fileSize, 5);
    EXPECT_EQ(entries[2].attachAction, AttachAction::Delete);
    EXPECT_EQ(entries[3].fileSize, 0);
    EXPECT_EQ(entries[3].msgName, "2.msg");
    EXPECT_EQ(ReadWholeFile(TempDir() + "01180001.req"), "README !secret\r\nFILES\r\n");
    EXPECT_EQ(ReadWholeFile(TempDir() + "01180001.fil"),
              FilesDir() + "a.zip " + FilesDir() + "gone.zip ");
    // each message once in the packet
    std::string packet = ReadWholeFile(TempDir() + "01180001.pkt");
    EXPECT_EQ(packet.find("Osgrave", packet.find("Osgrave", packet.find("Osgrave") + 1) + 1),
              std::string::npos);
}

TEST_F(ScanTest, SameBossSharesOneRecordInSearchOrder)
{
    WriteMessage("2.msg", MessageDraft{});
    WriteMessage("1.MSG", MessageDraft{});
    MessageDraft skipped;
    skipped.attribute = MSG_SENT;
    WriteMessage("3.msg", skipped);
    WriteRaw("4.msg", "broken");
    Scan();
    std::vector<QueuedRecord> queue = QueueCopy();
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(queue[0].entries.size(), 2u);
    EXPECT_EQ(queue[0].entries[0].msgName, "1.MSG");
    EXPECT_EQ(queue[0].entries[1].msgName, "2.msg");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error reading " + NetmailDir() + "4.msg"}));
    for (const char* extension : {".pkt", ".req", ".fil"})
        EXPECT_TRUE(std::filesystem::exists(TempDir() + "01180001" + extension)) << extension;
    EXPECT_EQ(ReadWholeFile(TempDir() + "01180001.req"), "");
    EXPECT_TRUE(Logged("Searching for outgoing mail"));
    EXPECT_EQ(port_.Count(WMP_MAILQUEUE_CHANGED), 1u);
    EXPECT_EQ(port_.Count(WMP_PACK_FINISHED), 1u);
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "3.msg"), MessageBytes(skipped)); // untouched
}

TEST_F(ScanTest, EmptyDirectoryShowsTheBoxThenFinishes)
{
    std::vector<std::string> order;
    port_.OnBox([&](const RecordingWindowPort::Box& box) { order.push_back(box.text); });
    port_.OnMessage([&](const RecordingWindowPort::Message& message) {
        if (message.message == WMP_PACK_FINISHED || message.message == WMP_MAILQUEUE_CHANGED)
            order.push_back(std::to_string(message.message));
    });
    Scan();
    EXPECT_EQ(order, (std::vector<std::string>{"No netmail to send (" + NetmailDir() + "*.MSG)",
                                               std::to_string(WMP_MAILQUEUE_CHANGED),
                                               std::to_string(WMP_PACK_FINISHED)}));
    EXPECT_TRUE(QueueCopy().empty());
}

TEST_F(ScanTest, NoDirectoryEmptiesTheQueueQuietly)
{
    WriteMessage("1.msg", MessageDraft{});
    Scan();
    ASSERT_EQ(QueueCopy().size(), 1u);
    port_.Clear();
    settings_.configuration.dirNetmail[0] = '\0';
    Scan();
    EXPECT_TRUE(QueueCopy().empty());
    EXPECT_TRUE(Logged("No netmail-directory specified, suspended"));
    EXPECT_EQ(port_.Count(WMP_PACK_FINISHED), 0u);
    EXPECT_EQ(port_.Count(WMP_MAILQUEUE_CHANGED), 0u);
}

TEST_F(ScanTest, OverlappingScansRunOneAfterTheOther)
{
    for (int i = 1; i <= 20; ++i)
        WriteMessage(std::to_string(i) + ".msg", MessageDraft{});
    Publish();
    // Every time the page is told to redraw, the queue must be whole.
    std::vector<std::size_t> seen;
    std::mutex seenLock;
    port_.OnMessage([&](const RecordingWindowPort::Message& message) {
        if (message.message != WMP_MAILQUEUE_CHANGED)
            return;
        std::vector<QueuedRecord> queue = QueueCopy();
        std::scoped_lock hold(seenLock);
        seen.push_back(queue.empty() ? 0 : queue[0].entries.size());
    });
    ASSERT_TRUE(openPackNetmailThread());
    ASSERT_TRUE(openPackNetmailThread());
    ASSERT_TRUE(openPackNetmailThread());
    ASSERT_TRUE(port_.WaitFor(WMP_PACK_FINISHED, 20s, 3));
    std::scoped_lock hold(seenLock);
    EXPECT_EQ(seen, (std::vector<std::size_t>{20, 20, 20}));
}

TEST_F(ScanTest, QueueMessageJoinsTheRecordAndWriteOutboundRewrites)
{
    WriteMessage("1.msg", MessageDraft{});
    Scan();
    WriteMessage("7.msg", MessageDraft{});
    QueueMessage(settings_.configuration, "7.msg", settings_.bossTable[0], MailKind::Normal,
                 AttachAction::Keep);
    QueueMessage(settings_.configuration, "8.msg", settings_.bossTable[0], MailKind::FileAttach,
                 AttachAction::Keep); // unreadable: not queued
    WriteOutbound(settings_);
    std::vector<QueuedRecord> queue = QueueCopy();
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(queue[0].entries.size(), 2u);
    EXPECT_EQ(queue[0].entries[1].msgName, "7.msg");
    EXPECT_TRUE(Logged("Sending 7.msg from 2:280/1.5 to 2:280/1.0 via 2:280/1.0"));
}

} // namespace
