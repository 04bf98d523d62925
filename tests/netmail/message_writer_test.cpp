#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>

#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "netmail/mail_queue.h"
#include "netmail/message_writer.h"
#include "netmail/msgid_serial.h"
#include "netmail/netmail_scan.h"
#include "netmail_fixture.h"
#include "platform/clock.h"
#include "platform/process_lock.h"

namespace {

class MessageWriterTest : public NetmailTest {
protected:
    StoredMessage Load(const std::string& name)
    {
        StoredMessage message;
        EXPECT_EQ(LoadStoredMessage(NetmailDir() + name, message), LoadResult::Ok);
        return message;
    }
};

TEST_F(MessageWriterTest, NextNumberFollowsTheLargest)
{
    EXPECT_EQ(NextMsgNumber(settings_.configuration), 1u);
    WriteRaw("5.MSG", "");
    WriteRaw("17.MSG", "");
    WriteRaw("readme.msg", "");
    WriteRaw("99.txt", "");
    EXPECT_EQ(NextMsgNumber(settings_.configuration), 18u);
}

TEST_F(MessageWriterTest, DateText)
{
    std::tm time{};
    time.tm_year = 103;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 13;
    time.tm_min = 4;
    time.tm_sec = 9;
    EXPECT_EQ(FormatMsgDate(time), "05 Jan 03  13:04:09");
}

TEST_F(MessageWriterTest, FileRequestListGivesOneMessagePerLine)
{
    std::string list = "README !pw\r\nFILES\r\nNODELIST.Z\r\n";
    std::vector<std::string> names;
    while (!list.empty()) {
        std::string shortName;
        ASSERT_TRUE(WriteFileMsg(settings_.configuration, "Sysop", {2, 280, 1, 5}, {2, 281, 7, 0},
                                 list, kFileRequestAttribute, shortName));
        names.push_back(shortName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
    StoredMessage first = Load("1.msg");
    EXPECT_EQ(FieldText(first.header.subject), "README !pw");
    EXPECT_EQ(FieldText(Load("3.msg").header.subject), "NODELIST.Z");
    EXPECT_EQ(FieldText(first.header.fromUserName), "Point User");
    EXPECT_EQ(FieldText(first.header.toUserName), "Sysop");
    EXPECT_EQ(first.header.attribute, kFileRequestAttribute);
    EXPECT_EQ(first.header.destNet, 281);
    EXPECT_EQ(first.header.destNode, 7);
    EXPECT_EQ(first.header.origPoint, 5);
    EXPECT_EQ(first.header.origZone, 2);
    EXPECT_TRUE(
        std::regex_match(std::string(FieldText(first.header.dateTime)),
                         std::regex("\\d\\d [A-Z][a-z][a-z] \\d\\d  \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_TRUE(std::regex_match(first.text,
                                 std::regex("\x01INTL 2:281/7 2:280/1\r\x01"
                                            "FMPT 5\r"
                                            "\x01MSGID: 2:280/1\\.5 [0-9a-f]+\r"
                                            "\x01PID: Osgrave Tidewell/2 version 5\r"
                                            "This message was initiated by Osgrave Tidewell for "
                                            "OS/2 version 5\r")));
    // our own message reads back as outgoing crash request with its addresses
    NetAddress origin, destination;
    AttachAction action;
    ASSERT_TRUE(
        ReadMsgAddresses(NetmailDir() + "1.msg", settings_.bossTable, origin, destination, action));
    EXPECT_EQ(origin, (NetAddress{2, 280, 1, 5}));
    EXPECT_EQ(destination, (NetAddress{2, 281, 7, 0}));
    EXPECT_EQ(QueryMsgKind(NetmailDir() + "1.msg"), MailKind::FileRequest);
}

TEST_F(MessageWriterTest, TakenNumberIsPassedOver)
{
    // A name another writer holds that the number search does not see (a dangling link).
    std::filesystem::create_symlink(NetmailDir() + "nowhere", NetmailDir() + "1.msg");
    std::string list = "A\r\n";
    std::string shortName;
    ASSERT_TRUE(WriteFileMsg(settings_.configuration, "Sysop", {2, 280, 1, 5}, {2, 280, 1, 0}, list,
                             kFileSendAttribute, shortName));
    EXPECT_EQ(shortName, "2.msg");
    EXPECT_FALSE(std::filesystem::exists(NetmailDir() + "nowhere"));
}

TEST_F(MessageWriterTest, UncreatableFileAbortsTheList)
{
    settings_.configuration.dirNetmail = scratch_.Path() + "/missing/";
    std::string list = "A\r\nB\r\n";
    std::string shortName;
    EXPECT_FALSE(WriteFileMsg(settings_.configuration, "Sysop", {2, 280, 1, 5}, {2, 280, 1, 0},
                              list, kFileSendAttribute, shortName));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot open " + scratch_.Path() +
                                                    "/missing/1.msg. Aborting"}));
}

TEST_F(MessageWriterTest, ManagerRequestIsQueuedForTheBoss)
{
    struct Case {
        const char* manager;
        const char* password;
    };
    const Case cases[] = {{"AreaMgr", "AREAPW"}, {"FileMgr", "FILEPW"}};
    settings_.bossTable[0].pointAddress.point = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manager);
        ASSERT_TRUE(WriteManagerMsg(settings_, settings_.bossTable[0], c.manager, "%LIST\r\n"));
    }
    StoredMessage area = Load("1.msg");
    EXPECT_EQ(FieldText(area.header.toUserName), "AreaMgr");
    EXPECT_EQ(FieldText(area.header.subject), "AREAPW");
    EXPECT_EQ(area.header.attribute, kManagerAttribute);
    EXPECT_NE(area.text.find("\x01"
                             "FMPT 0\r"),
              std::string::npos);
    EXPECT_EQ(area.text.find("TOPT"), std::string::npos);
    EXPECT_EQ(area.text.substr(area.text.size() - 8), "%LIST\r\n\r");
    EXPECT_EQ(FieldText(Load("2.msg").header.subject), "FILEPW");
    std::scoped_lock hold(ProcessLock());
    ASSERT_EQ(MailQueue().Count(), 1);
    EXPECT_EQ(MailQueue().First()->entries.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(TempDir() + "01180001.pkt"));
}

// A scan that listed the directory before the message was written must neither lose it nor leave
// it queued twice once it swaps in its queue.
TEST_F(MessageWriterTest, MessageWrittenDuringAScanIsQueuedOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool scanWaits = false;
    bool released = false;
    port_.OnBox([&](const RecordingWindowPort::Box&) { // the running scan found no message
        std::unique_lock lock(mutex);
        if (released)
            return;
        scanWaits = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    ASSERT_TRUE(openPackNetmailThread());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return scanWaits; }));
    }
    ASSERT_TRUE(WriteManagerMsg(settings_, settings_.bossTable[0], "AreaMgr", "%LIST"));
    {
        std::scoped_lock lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(port_.WaitFor(WMP_PACK_FINISHED, std::chrono::seconds(10), 2));
    std::scoped_lock hold(ProcessLock());
    ASSERT_EQ(MailQueue().Count(), 1);
    ASSERT_EQ(MailQueue().First()->entries.size(), 1u);
    EXPECT_EQ(MailQueue().First()->entries[0].msgName, "1.msg");
}

} // namespace

// Requests written in one second get serials of their own, and a restart goes on after the last
// serial given, even when the clock stands behind it.
TEST_F(MessageWriterTest, MsgidSerialsAreUniqueAlsoAcrossRestarts)
{
    auto serialOf = [this](const std::string& name) {
        std::smatch match;
        std::string text = Load(name).text;
        EXPECT_TRUE(std::regex_search(text, match, std::regex("MSGID: 2:280/1\\.5 ([0-9a-f]+)\r")));
        return std::stoul(match[1].str(), nullptr, 16);
    };
    std::string list = "A\r\nB\r\nC\r\n";
    std::vector<unsigned long> serials;
    while (!list.empty()) {
        std::string shortName;
        ASSERT_TRUE(WriteFileMsg(settings_.configuration, "Sysop", {2, 280, 1, 5}, {2, 280, 1, 0},
                                 list, kFileRequestAttribute, shortName));
        serials.push_back(serialOf(shortName));
    }
    EXPECT_LT(serials[0], serials[1]);
    EXPECT_LT(serials[1], serials[2]);
    EXPECT_EQ(ReadWholeFile(scratch_.File(kMsgidSerialFile)), std::to_string(serials[2]));

    // What an earlier run left, ahead of the clock.
    const std::uint32_t earlier = static_cast<std::uint32_t>(CurrentTime()) + 100000;
    WriteWholeFile(scratch_.File(kMsgidSerialFile), std::to_string(earlier));
    EXPECT_EQ(NextMsgidSerial(CurrentTime()), earlier + 1);
    EXPECT_EQ(NextMsgidSerial(0), earlier + 2);
}
