#include <algorithm>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "netmail/mail_status.h"
#include "netmail/netmail_scan.h"
#include "netmail/send_spool.h"
#include "netmail/sent_texts.h"
#include "netmail_fixture.h"
#include "platform/little_endian.h"
#include "platform/process_lock.h"

namespace {

class MailStatusTest : public NetmailTest {
protected:
    ~MailStatusTest() override { sendList_.DeleteAll(); }

    void Scan()
    {
        Publish();
        MainPackNetmail();
        port_.Clear();
    }
    void Offer(const std::string& path, bool sent)
    {
        SendListEntry entry{};
        entry.path = path;
        entry.offered = 1;
        entry.sent = sent ? 1 : 0;
        sendList_.Add(entry);
    }
    void Update(const std::string& address = "2:280/1.0")
    {
        UpdateMailStatus(settings_.configuration, address, sendList_);
        PurgeMailQueue();
    }
    std::uint16_t Attribute(const std::string& name)
    {
        std::string bytes = ReadWholeFile(NetmailDir() + name);
        return ReadU16({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 186);
    }
    std::size_t QueuedEntries()
    {
        std::scoped_lock hold(ProcessLock());
        std::size_t count = 0;
        for (MailQueuePacket* r = MailQueue().First(); r != nullptr; r = MailQueue().Next(r))
            count += r->entries.size();
        return count;
    }
    std::string Pkt() const { return TempDir() + "01180001.pkt"; }
    std::string Req() const { return TempDir() + "01180001.req"; }

    RecordList<SendListEntry> sendList_;
};

TEST_F(MailStatusTest, PacketSentButRequestListNot)
{
    MessageDraft draft;
    WriteMessage("1.msg", draft);
    draft.attribute = MSG_CRASH | MSG_KILLSENT;
    WriteMessage("2.msg", draft);
    draft.attribute = MSG_FILEREQUEST;
    draft.subject = "FILES";
    WriteMessage("3.msg", draft);
    Scan();
    Offer(Pkt(), true);
    Offer(Req(), false);
    Update();
    EXPECT_EQ(Attribute("1.msg"), MSG_PRIVATE | MSG_LOCAL | MSG_SENT);
    EXPECT_FALSE(std::filesystem::exists(NetmailDir() + "2.msg"));
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "3.msg"), MessageBytes(draft));
    EXPECT_EQ(port_.LogLines(), (std::vector<std::string>{
                                    "Updating mail status for 2:280/1.0",
                                    "Marking " + NetmailDir() + "1.msg as sent",
                                    "Removing " + NetmailDir() + "2.msg",
                                    "3.msg was not send and will not be removed",
                                }));
    EXPECT_EQ(QueuedEntries(), 1u);
    // the message text is untouched by the marking
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "1.msg").substr(kMessageHeaderSize),
              MessageBytes(MessageDraft{}).substr(kMessageHeaderSize));
}

TEST_F(MailStatusTest, AttachActionsApplyToSentFilesOnly)
{
    struct Case {
        const char* flags;
        bool fileSent;
        bool fileExists;
        std::size_t fileSize;
        const char* logLine; // with the file path appended, or "" for none
    };
    const Case cases[] = {
        {"\x01"
         "FLAGS TFS\r",
         true, true, 0, "Truncating "},
        {"\x01"
         "FLAGS KFS\r",
         true, false, 0, "Erasing "},
        {"", true, true, 4, ""},
        {"\x01"
         "FLAGS KFS\r",
         false, true, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        port_.Clear();
        std::string file = FilesDir() + "a.zip";
        WriteWholeFile(file, "data");
        MessageDraft draft;
        draft.attribute = MSG_FILEATTACHED;
        draft.subject = file;
        draft.kludges = c.flags;
        WriteMessage("1.msg", draft);
        Scan();
        Offer(Pkt(), false); // the packet plays no part
        Offer(file, c.fileSent);
        Update();
        sendList_.DeleteAll();
        EXPECT_EQ(std::filesystem::exists(file), c.fileExists);
        if (c.fileExists) {
            EXPECT_EQ(std::filesystem::file_size(file), c.fileSize);
        }
        EXPECT_EQ(Attribute("1.msg") & MSG_SENT, c.fileSent ? MSG_SENT : 0);
        if (*c.logLine != '\0') {
            EXPECT_TRUE(Logged(c.logLine + file));
        }
        EXPECT_EQ(QueuedEntries(), c.fileSent ? 0u : 1u);
        std::filesystem::remove(NetmailDir() + "1.msg");
    }
}

// Whatever the flags say, a sent spooled name is removed and the user's file keeps its contents.
TEST_F(MailStatusTest, SentSpooledFileLeavesTheUsersFileAlone)
{
    for (const char* flags : {"\x01"
                              "FLAGS TFS\r",
                              "\x01"
                              "FLAGS KFS\r",
                              ""}) {
        SCOPED_TRACE(flags);
        port_.Clear();
        std::string folder = FilesDir() + std::string(70, 'd') + "/";
        std::filesystem::create_directories(folder);
        std::string file = folder + "a.zip";
        WriteWholeFile(file, "data");
        std::string spooled;
        std::string error;
        ASSERT_TRUE(SpoolFile(TempDir(), file, spooled, error)) << error;
        MessageDraft draft;
        draft.attribute = MSG_FILEATTACHED;
        draft.subject = spooled;
        draft.kludges = flags;
        WriteMessage("1.msg", draft);
        Scan();
        Offer(spooled, true);
        Update();
        sendList_.DeleteAll();
        EXPECT_FALSE(std::filesystem::exists(spooled));
        EXPECT_EQ(ReadWholeFile(file), "data");
        EXPECT_TRUE(Logged("Removing " + spooled));
        EXPECT_EQ(QueuedEntries(), 0u);
        std::filesystem::remove(NetmailDir() + "1.msg");
    }
}

// The message is marked only when its last file went; each file is settled as it goes.
TEST_F(MailStatusTest, TwoFilesOnlyFirstSent)
{
    WriteWholeFile(FilesDir() + "a", "1");
    WriteWholeFile(FilesDir() + "b", "2");
    MessageDraft draft;
    draft.attribute = MSG_FILEATTACHED;
    draft.subject = FilesDir() + "a " + FilesDir() + "b";
    draft.kludges = "\x01"
                    "FLAGS KFS\r";
    WriteMessage("1.msg", draft);
    Scan();
    Offer(FilesDir() + "a", true);
    Offer(FilesDir() + "b", false);
    Update();
    EXPECT_EQ(QueuedEntries(), 1u);
    EXPECT_FALSE(Attribute("1.msg") & MSG_SENT);
    EXPECT_FALSE(std::filesystem::exists(FilesDir() + "a"));
    EXPECT_TRUE(std::filesystem::exists(FilesDir() + "b"));

    sendList_.DeleteAll();
    Offer(FilesDir() + "b", true);
    Update();
    EXPECT_EQ(QueuedEntries(), 0u);
    EXPECT_TRUE(Attribute("1.msg") & MSG_SENT);
    EXPECT_FALSE(std::filesystem::exists(FilesDir() + "b"));
    EXPECT_EQ(std::ranges::count(port_.LogLines(), "Marking " + NetmailDir() + "1.msg as sent"), 1);
}

TEST_F(MailStatusTest, UnknownSystemChangesNothing)
{
    WriteMessage("1.msg", MessageDraft{});
    Scan();
    Offer(Pkt(), true);
    Update("2:999/9.0");
    EXPECT_EQ(QueuedEntries(), 1u);
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "1.msg"), MessageBytes(MessageDraft{}));
}

TEST_F(MailStatusTest, SettledRecordLeavesItsFilesBehind)
{
    WriteMessage("1.msg", MessageDraft{});
    Scan();
    Offer(Pkt(), true);
    Update();
    std::scoped_lock hold(ProcessLock());
    EXPECT_EQ(MailQueue().Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(Pkt()));
    EXPECT_TRUE(std::filesystem::exists(Req()));
}

TEST_F(MailStatusTest, UnopenableMessageIsStillSettled)
{
    WriteMessage("1.msg", MessageDraft{});
    Scan();
    std::filesystem::remove(NetmailDir() + "1.msg");
    Offer(Pkt(), true);
    Update();
    EXPECT_TRUE(Logged("Cannot open " + NetmailDir() + "1.msg, message will not be updated"));
    EXPECT_EQ(QueuedEntries(), 0u);
    EXPECT_FALSE(std::filesystem::exists(NetmailDir() + "1.msg"));
}

} // namespace

// The packet went, the attached file did not: later scans list the file but pack the message no
// more, until it is settled or another message takes its name.
TEST_F(MailStatusTest, AttachMessageWhoseTextWentIsNotPackedAgain)
{
    WriteWholeFile(FilesDir() + "a", "1");
    MessageDraft draft;
    draft.attribute = MSG_FILEATTACHED;
    draft.subject = FilesDir() + "a";
    draft.body = "first attach\r";
    draft.kludges = "\x01MSGID: 2:280/1.5 00000001\r";
    WriteMessage("1.msg", draft);
    Scan();
    EXPECT_NE(ReadWholeFile(Pkt()).find("first attach"), std::string::npos);
    Offer(Pkt(), true);
    Offer(FilesDir() + "a", false);
    Update();
    sendList_.DeleteAll();

    Scan(); // as the next run begins
    EXPECT_FALSE(std::filesystem::exists(Pkt()));
    EXPECT_EQ(ReadWholeFile(TempDir() + "01180001.fil"), FilesDir() + "a ");

    draft.body = "second attach\r"; // the name is used again by another message
    draft.kludges = "\x01MSGID: 2:280/1.5 00000002\r";
    WriteMessage("1.msg", draft);
    Scan();
    EXPECT_NE(ReadWholeFile(Pkt()).find("second attach"), std::string::npos);
    Offer(Pkt(), true);
    Offer(FilesDir() + "a", true);
    Update();
    EXPECT_TRUE(Attribute("1.msg") & MSG_SENT);
    EXPECT_FALSE(std::filesystem::exists(NetmailDir() + kSentTextsFile));
}
