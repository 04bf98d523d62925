#include <sys/stat.h>

#include <gtest/gtest.h>

#include "netmail/stored_message.h"
#include "netmail_fixture.h"

namespace {

class StoredMessageTest : public NetmailTest {};

TEST(MessageHeaderTest, EncodeAndDecodeAreInverse)
{
    MessageSpec spec;
    spec.attribute = 0x0193;
    MessageHeader header = HeaderOf(spec);
    header.cost = 0x1234;
    header.origZone = 2;
    header.destPoint = 7;
    MessageHeaderBytes bytes = EncodeMessageHeader(header);
    EXPECT_EQ(bytes[186], 0x93);
    EXPECT_EQ(bytes[187], 0x01);
    EXPECT_EQ(bytes[170], 0x34);
    EXPECT_EQ(bytes[166], 1); // destNode
    EXPECT_EQ(bytes[174], 280 & 0xFF);
    EXPECT_EQ(DecodeMessageHeader(bytes), header);
}

TEST_F(StoredMessageTest, KludgesGiveZonesPointsAndAction)
{
    struct Case {
        const char* name;
        std::string kludges;
        std::string body;
        MessageRoute want;
    };
    const Case cases[] = {
        {"INTL and FMPT",
         "\x01INTL 2:280/5 2:280/1\r\x01"
         "FMPT 3\r",
         "Hi\r",
         {{2, 280, 1, 3}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"MSGID alone gives both zones",
         "\x01MSGID: 2:280/1.3 1234abcd\r",
         "Hi\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"MSGID after INTL is ignored",
         "\x01INTL 3:280/1 3:280/1\r\x01MSGID: 4:1/1 1\r",
         "\r",
         {{3, 280, 1, 0}, {3, 280, 1, 0}, AttachAction::Keep}},
        {"INTL origin zone only",
         "\x01INTL 0:280/1 5:280/1\r",
         "\r",
         {{5, 280, 1, 0}, {5, 280, 1, 0}, AttachAction::Keep}},
        {"TOPT and a later FMPT override",
         "\x01"
         "FMPT 1\r\x01TOPT 9\r\x01"
         "FMPT 2\r",
         "\r",
         {{2, 280, 1, 2}, {2, 280, 1, 9}, AttachAction::Keep}},
        {"FLAGS KFS TFS",
         "\x01"
         "FLAGS KFS TFS\r",
         "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Delete}},
        {"FLAGS TFS",
         "\x01"
         "FLAGS TFS\r",
         "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Truncate}},
        {"FLAGS DIR",
         "\x01"
         "FLAGS DIR\r",
         "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"keyword is case-sensitive",
         "\x01intl 7:280/1 7:280/1\r",
         "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"kludge after text is not read",
         "",
         "Hi\r\x01TOPT 4\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"unparsable numbers change nothing",
         "\x01INTL x:1/1 2:3/4\r\x01"
         "FMPT\r",
         "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"kludge cut at the end of the text",
         "\x01TOPT 6\r\x01"
         "FMPT 4",
         "",
         {{2, 280, 1, 4}, {2, 280, 1, 6}, AttachAction::Keep}},
        {"text longer than one read",
         "\x01TOPT 6\r",
         std::string(10000, 'x') + "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 6}, AttachAction::Keep}},
        {"CR only at the end of a long text",
         "",
         std::string(10000, 'x') + "\r",
         {{2, 280, 1, 0}, {2, 280, 1, 0}, AttachAction::Keep}},
        {"text after a zero byte does not count",
         "\x01TOPT 6\r",
         std::string("\0\x01TOPT 8\r", 9),
         {{2, 280, 1, 0}, {2, 280, 1, 6}, AttachAction::Keep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageSpec spec;
        spec.origin = {0, 280, 1, 0};
        spec.destination = {0, 280, 1, 0};
        spec.defaultKludges = false;
        spec.kludges = c.kludges;
        spec.body = c.body;
        WriteMessage("1.msg", spec);
        NetAddress origin, destination;
        AttachAction action;
        ASSERT_TRUE(ReadMsgAddresses(NetmailDir() + "1.msg", settings_.bossTable, origin,
                                     destination, action));
        EXPECT_EQ((MessageRoute{origin, destination, action}), c.want);
    }
}

TEST_F(StoredMessageTest, ZonesComeFromTheBossWithTheDestinationNetAndNode)
{
    MessageSpec spec;
    spec.origin = {0, 281, 3, 0};
    spec.destination = {0, 281, 3, 0};
    spec.defaultKludges = false;
    settings_.bossTable[1].bossAddress.zone = 4;
    settings_.bossTable[1].pointAddress.zone = 6;
    WriteMessage("1.msg", spec);
    NetAddress origin, destination;
    AttachAction action;
    ASSERT_TRUE(
        ReadMsgAddresses(NetmailDir() + "1.msg", settings_.bossTable, origin, destination, action));
    EXPECT_EQ(destination, (NetAddress{4, 281, 3, 0}));
    EXPECT_EQ(origin, (NetAddress{6, 281, 3, 0}));

    spec.destination = {0, 999, 3, 0}; // no boss: zones stay unknown
    WriteMessage("1.msg", spec);
    ASSERT_TRUE(
        ReadMsgAddresses(NetmailDir() + "1.msg", settings_.bossTable, origin, destination, action));
    EXPECT_EQ(destination, (NetAddress{0, 999, 3, 0}));
    EXPECT_EQ(origin.zone, 0);
}

TEST_F(StoredMessageTest, BadFilesAreUnreadableAndGiveZeros)
{
    std::string header = MessageBytes(MessageSpec{}).substr(0, kMessageHeaderSize);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"short header", header.substr(0, 189)},
        {"empty text", header},
        {"no CR", header + "\x01INTL 2:280/1 2:280/1 and no line end"},
        {"CR only after a zero byte", header + std::string("abc\0\r", 5)},
        {"huge", header + std::string(kMaxStoredMessageSize, '\r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw("1.msg", c.bytes);
        NetAddress origin{1, 1, 1, 1}, destination{1, 1, 1, 1};
        AttachAction action = AttachAction::Delete;
        EXPECT_FALSE(ReadMsgAddresses(NetmailDir() + "1.msg", settings_.bossTable, origin,
                                      destination, action));
        EXPECT_EQ(origin, NetAddress{});
        EXPECT_EQ(destination, NetAddress{});
        EXPECT_EQ(action, AttachAction::Keep);
    }
    NetAddress origin, destination;
    AttachAction action;
    EXPECT_FALSE(ReadMsgAddresses(NetmailDir() + "missing.msg", settings_.bossTable, origin,
                                  destination, action));
    // a pipe in place of a message must not stall the reader
    ASSERT_EQ(::mkfifo((NetmailDir() + "2.msg").c_str(), 0600), 0);
    EXPECT_FALSE(
        ReadMsgAddresses(NetmailDir() + "2.msg", settings_.bossTable, origin, destination, action));
}

TEST_F(StoredMessageTest, NamesFillingTheirFieldsAreReadSafely)
{
    MessageSpec spec;
    std::string bytes = MessageBytes(spec);
    std::fill(bytes.begin(), bytes.begin() + 164, 'X'); // no terminator in any text field
    WriteRaw("1.msg", bytes);
    NetAddress origin, destination;
    AttachAction action;
    EXPECT_TRUE(
        ReadMsgAddresses(NetmailDir() + "1.msg", settings_.bossTable, origin, destination, action));
    EXPECT_EQ(destination, (NetAddress{2, 280, 1, 0}));
}

TEST(MailKindTest, AttributesClassifyInOrder)
{
    struct Case {
        std::uint16_t attribute;
        MailKind want;
    };
    const Case cases[] = {
        {0x0812, MailKind::FileAttach},  {0x0802, MailKind::FileRequest},
        {0x0002, MailKind::Crash},       {0x0181, MailKind::Normal},
        {0x0983, MailKind::FileRequest}, {0x0193, MailKind::FileAttach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(MailKindOf(c.attribute), c.want);
    }
}

TEST_F(StoredMessageTest, QueriesReadTheHeader)
{
    MessageSpec spec;
    spec.attribute = 0x0193;
    WriteMessage("1.msg", spec);
    EXPECT_EQ(QueryMsgKind(NetmailDir() + "1.msg"), MailKind::FileAttach);
    EXPECT_TRUE(QueryMsgKillSent(NetmailDir() + "1.msg"));
    spec.attribute = MSG_CRASH;
    WriteMessage("2.msg", spec);
    EXPECT_EQ(QueryMsgKind(NetmailDir() + "2.msg"), MailKind::Crash);
    EXPECT_FALSE(QueryMsgKillSent(NetmailDir() + "2.msg"));
}

TEST_F(StoredMessageTest, OutgoingUnlessDoneHeldOrForUs)
{
    struct Case {
        const char* name;
        std::uint16_t attribute;
        NetAddress destination;
        bool want;
    };
    const Case cases[] = {
        {"plain", MSG_PRIVATE, {2, 280, 1, 0}, true},
        {"sent", MSG_SENT, {2, 280, 1, 0}, false},
        {"received", MSG_RECEIVED, {2, 280, 1, 0}, false},
        {"held", MSG_HOLD, {2, 280, 1, 0}, false},
        {"to our point address", 0, {2, 281, 3, 9}, false},
        {"to another point of the boss", 0, {2, 281, 3, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageSpec spec;
        spec.attribute = c.attribute;
        spec.destination = c.destination;
        WriteMessage("1.msg", spec);
        EXPECT_EQ(IsOutgoingMsg(NetmailDir() + "1.msg", settings_.bossTable), c.want);
    }
}

} // namespace
