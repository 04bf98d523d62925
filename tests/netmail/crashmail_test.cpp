// Our packets must be taken by a real tosser: crashmail, acting as the boss, tosses what a scan
// wrote into its netmail area, and every message must arrive whole.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "crashmail_peer.h"
#include "netmail/file_order.h"
#include "netmail/netmail_scan.h"
#include "netmail_fixture.h"
#include "platform/directory_search.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
    MessageDraft draft;
    std::string packedSubject;
};

class CrashmailTest : public NetmailTest {
protected:
    void SetUp() override
    {
        if (!CrashmailTosser::IsInstalled())
            GTEST_SKIP() << "crashmail is not installed";
        SetField(settings_.bossTable[0].passwordPacket, "SECRET");
        SetField(settings_.bossTable[0].routeTo, "2:280/* 3:*");
    }

    // Hands every packet of dirTemp to crashmail and gives the messages it put into the boss's
    // netmail area; a packet or message it complains about fails the test.
    std::vector<StoredMessage> TossAtTheBoss()
    {
        std::vector<StoredMessage> arrived;
        for (const std::string& name : FindPlainFiles(TempDir(), "*.pkt"))
            fs::copy_file(TempDir() + name, boss_.Inbound() + name);
        EXPECT_EQ(boss_.Toss(), 0);
        std::string log = boss_.Log();
        SCOPED_TRACE(log);
        EXPECT_TRUE(FindPlainFiles(boss_.Inbound(), "*.bad").empty());
        EXPECT_NE(log.find("from 2:280/1.5"), std::string::npos);
        for (const char* complaint : {"Wrong password", "too short", "is short", "Unknown message"})
            EXPECT_EQ(log.find(complaint), std::string::npos) << complaint;
        for (const std::string& name : FindPlainFiles(boss_.NetmailArea(), "*.msg")) {
            StoredMessage message;
            EXPECT_EQ(LoadStoredMessage(boss_.NetmailArea() + name, message), LoadResult::Ok);
            if (message.header.attribute != 0 || message.text.size() > 0) // 1.msg is crashmail's
                arrived.push_back(message);
        }
        return arrived;
    }

    CrashmailTosser boss_{scratch_.Path() + "/boss", "2:280/1.0", "2:280/1.5", "SECRET"};
};

TEST_F(CrashmailTest, TossesEveryMessageWeWrote)
{
    WriteWholeFile(FilesDir() + "report.zip", "zip");
    std::vector<Expected> expected;
    auto add = [&](MessageDraft draft, std::string packedSubject = "") {
        std::string name = std::to_string(expected.size() + 1) + ".msg";
        WriteMessage(name, draft);
        expected.push_back({draft, packedSubject.empty() ? draft.subject : packedSubject});
    };
    MessageDraft draft;
    draft.subject = "Hello boss";
    draft.body = "First line\rSecond line\r";
    add(draft);
    draft = MessageDraft{};
    draft.subject = "To another point";
    draft.destination = {2, 280, 1, 7};
    draft.to = "Other Point";
    add(draft);
    draft = MessageDraft{};
    draft.subject = "Across zones";
    draft.destination = {3, 100, 200, 4};
    draft.body = "Far away\r";
    add(draft);
    draft = MessageDraft{};
    draft.subject = "Crash to the boss";
    draft.attribute = MSG_CRASH | MSG_PRIVATE;
    draft.from = std::string(36, 'F'); // fills the field: packed cut to 35
    add(draft);
    draft = MessageDraft{};
    draft.subject = FilesDir() + "report.zip";
    draft.attribute = MSG_FILEATTACHED | MSG_PRIVATE;
    draft.body = "Here is the report\r";
    add(draft, "report.zip");

    Publish();
    MainPackNetmail();
    ASSERT_TRUE(BoxTexts().empty());
    std::vector<StoredMessage> arrived = TossAtTheBoss();
    ASSERT_EQ(arrived.size(), expected.size());
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.packedSubject);
        auto found = std::find_if(arrived.begin(), arrived.end(), [&](const StoredMessage& m) {
            return std::string(m.header.subject, ::strnlen(m.header.subject, 72)) ==
                   want.packedSubject;
        });
        ASSERT_NE(found, arrived.end());
        const MessageHeader& got = found->header;
        EXPECT_EQ(std::string(got.fromUserName, ::strnlen(got.fromUserName, 36)),
                  want.draft.from.substr(0, 35));
        EXPECT_EQ(std::string(got.toUserName, ::strnlen(got.toUserName, 36)), want.draft.to);
        // crashmail fills zones and points in the common order: destination zone, origin zone,
        // destination point, origin point
        EXPECT_EQ((NetAddress{got.destZone, got.origNet, got.origNode, got.destPoint}),
                  want.draft.origin);
        EXPECT_EQ((NetAddress{got.origZone, got.destNet, got.destNode, got.origPoint}),
                  want.draft.destination);
        EXPECT_NE(found->text.find(want.draft.body), std::string::npos);
        EXPECT_NE(found->text.find("\x01Via 2:280/1.5 @"), std::string::npos);
    }
}

TEST_F(CrashmailTest, TossesTheRequestsOfTheRequestDialog)
{
    Publish();
    (void)SendFileOrder(settings_, FileOrderKind::Request, "2:280/1.3 (Jane)",
                        "README\r\nFILES\r\n");
    // The fixture has no nodelist: the requests go to "Sysop".
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Unable to access the nodelist"});
    std::vector<StoredMessage> arrived = TossAtTheBoss();
    std::vector<std::string> subjects;
    for (const StoredMessage& message : arrived) {
        const MessageHeader& got = message.header;
        EXPECT_EQ(std::string(got.toUserName, ::strnlen(got.toUserName, 36)), "Sysop");
        EXPECT_NE(got.attribute & MSG_FILEREQUEST, 0);
        EXPECT_EQ((NetAddress{got.destZone, got.origNet, got.origNode, got.destPoint}),
                  (NetAddress{2, 280, 1, 5}));
        EXPECT_EQ((NetAddress{got.origZone, got.destNet, got.destNode, got.origPoint}),
                  (NetAddress{2, 280, 1, 0}));
        subjects.emplace_back(got.subject, ::strnlen(got.subject, 72));
    }
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"FILES", "README"}));
}

} // namespace
