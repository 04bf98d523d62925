#include <gtest/gtest.h>

#include "platform/little_endian.h"
#include "netmail/packet_writer.h"
#include "netmail_fixture.h"

namespace {

std::tm MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PacketHeaderTest, PointToBossHeader)
{
    PacketHeader header =
        BuildPacketHeader({2, 280, 1, 5}, {2, 280, 1, 0}, "", MakeTime(2026, 1, 16, 5, 29, 30));
    PacketHeaderBytes bytes = EncodePacketHeader(header);
    struct Field {
        std::size_t offset;
        std::uint16_t value;
    };
    const Field fields[] = {{0, 1},   {2, 1},   {4, 2026}, {6, 0},       {8, 16},   {10, 5},
                            {12, 29}, {14, 30}, {16, 0},   {18, 2},      {20, 280}, {22, 280},
                            {34, 2},  {36, 2},  {38, 0},   {40, 0x0100}, {44, 1},   {46, 2},
                            {48, 2},  {50, 5},  {52, 0},   {54, 0},      {56, 0}};
    for (const Field& field : fields) {
        SCOPED_TRACE(field.offset);
        EXPECT_EQ(ReadU16(bytes, field.offset), field.value);
    }
    EXPECT_EQ(bytes[24], 0);
    EXPECT_EQ(bytes[25], 5);
    EXPECT_EQ(bytes[42], 0);
    EXPECT_EQ(bytes[43], 0);
    for (std::size_t i = 26; i < 34; ++i)
        EXPECT_EQ(bytes[i], 0);
}

TEST(PacketHeaderTest, PasswordIsCutToEightBytes)
{
    for (const char* password : {"ABCDEFGH", "ABCDEFGHIJ"}) {
        SCOPED_TRACE(password);
        PacketHeaderBytes bytes = EncodePacketHeader(BuildPacketHeader(
            {2, 280, 1, 5}, {2, 280, 1, 0}, password, MakeTime(2026, 1, 1, 0, 0, 0)));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 26, 8), "ABCDEFGH");
        EXPECT_EQ(ReadU16(bytes, 34), 2); // the zone right after stays whole
    }
}

TEST(ViaLineTest, MonthCountsFromOne)
{
    EXPECT_EQ(FormatViaLine("2:280/1.5", MakeTime(2026, 1, 6, 7, 8, 9)),
              "\r\x01Via 2:280/1.5 @20260106.070809 Osgrave Tidewell/2 version 5\r");
}

TEST(ReduceAttachSubjectTest, KeepsLastPathComponents)
{
    struct Case {
        const char* subject;
        const char* want;
    };
    const Case cases[] = {
        {"E:\\OUT\\A.ZIP D:\\B.TXT", "A.ZIP B.TXT"},
        {"A.ZIP B.TXT", "A.ZIP B.TXT"},
        {"/home/point/out/a.zip /tmp/b.txt", "a.zip b.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(ReduceAttachSubject(c.subject), c.want);
    }
}

// The parts of one packed message, read back from a packet.
struct Unpacked {
    std::uint16_t type = 0;
    std::uint16_t attribute = 0;
    std::string date, to, from, subject, text;
};

std::string TakeString(const std::string& packet, std::size_t& at)
{
    std::size_t end = packet.find('\0', at);
    std::string text = packet.substr(at, end - at);
    at = end + 1;
    return text;
}

std::vector<Unpacked> Unpack(const std::string& packet)
{
    std::vector<Unpacked> messages;
    std::size_t at = kPacketHeaderSize;
    while (at + 2 <= packet.size() && ReadU16(Bytes(packet), at) == 2) {
        Unpacked message;
        message.type = ReadU16(Bytes(packet), at);
        message.attribute = ReadU16(Bytes(packet), at + 10);
        message.date = packet.substr(at + 14, 20);
        at += kPackedMessageSize;
        message.to = TakeString(packet, at);
        message.from = TakeString(packet, at);
        message.subject = TakeString(packet, at);
        message.text = TakeString(packet, at);
        messages.push_back(message);
    }
    EXPECT_EQ(packet.size(), at + 2);
    EXPECT_EQ(packet.substr(at), std::string(2, '\0'));
    return messages;
}

class PacketWriterTest : public NetmailTest {
protected:
    std::string Write(const std::vector<std::string>& names, bool expectOk = true)
    {
        PacketOrder order{TempDir() + "01180001.pkt",
                          {2, 280, 1, 5},
                          {2, 280, 1, 0},
                          "PW",
                          "2:280/1.5",
                          "2:280/1.0",
                          names};
        Reports reports;
        std::optional<std::int32_t> size = WritePacket(settings_, order, reports);
        reports.Deliver();
        EXPECT_EQ(size.has_value(), expectOk);
        std::string packet = ReadWholeFile(order.path);
        if (size) {
            EXPECT_EQ(*size, static_cast<std::int32_t>(packet.size()));
        }
        return packet;
    }
};

TEST_F(PacketWriterTest, PacksEachMessageOnceWithViaLine)
{
    MessageSpec spec;
    spec.attribute = 0x0193;
    spec.subject = "/srv/out/A.ZIP /srv/out/B.TXT";
    WriteMessage("1.msg", spec);
    spec = MessageSpec{};
    spec.body = std::string("Before\0after\r", 13);
    WriteMessage("2.MSG", spec);
    std::string packet = Write({"1.msg", "1.msg", "2.MSG", "notes.txt"});
    std::vector<Unpacked> messages = Unpack(packet);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].attribute, 0x0013);
    EXPECT_EQ(messages[0].subject, "A.ZIP B.TXT");
    EXPECT_EQ(messages[0].to, "Boss User");
    EXPECT_EQ(messages[0].from, "Point User");
    EXPECT_EQ(messages[0].date, std::string("05 Jan 03  13:45:07\0", 20));
    EXPECT_EQ(messages[0].text.substr(0, 34), "\x01INTL 2:280/1 2:280/1\r\x01"
                                              "FMPT 5\rSome");
    EXPECT_NE(messages[0].text.find("\r\r\x01Via 2:280/1.5 @"), std::string::npos);
    EXPECT_EQ(messages[1].text.substr(messages[1].text.find("Before"), 9), "Before\r\x01V");
    EXPECT_TRUE(Logged("Sending 1.msg from 2:280/1.5 to 2:280/1.0 via 2:280/1.0"));
    // the stored message keeps its subject
    EXPECT_EQ(ReadWholeFile(NetmailDir() + "1.msg"), MessageBytes([] {
                  MessageSpec s;
                  s.attribute = 0x0193;
                  s.subject = "/srv/out/A.ZIP /srv/out/B.TXT";
                  return s;
              }()));
}

TEST_F(PacketWriterTest, FullFieldsStayTerminated)
{
    MessageSpec spec;
    std::string bytes = MessageBytes(spec);
    std::fill(bytes.begin(), bytes.begin() + 164, 'X');
    WriteRaw("1.msg", bytes);
    std::vector<Unpacked> messages = Unpack(Write({"1.msg"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].to, std::string(35, 'X'));
    EXPECT_EQ(messages[0].from, std::string(35, 'X'));
    EXPECT_EQ(messages[0].subject, std::string(71, 'X'));
    EXPECT_EQ(messages[0].date, std::string(19, 'X') + '\0');
}

TEST_F(PacketWriterTest, UnreadableMessagesAreLeftOut)
{
    WriteRaw("2.msg", "short");
    std::string packet = Write({"1.msg", "2.msg"});
    EXPECT_EQ(packet.size(), kPacketHeaderSize + 2);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot open 1.msg", "Error reading 2.msg"}));
    EXPECT_EQ(ReadU16(Bytes(packet), 18), 2);
    EXPECT_EQ(packet.substr(26, 8), std::string("PW\0\0\0\0\0\0", 8));
}

TEST_F(PacketWriterTest, UncreatablePacketIsReported)
{
    PacketOrder order{TempDir() + "missing/01180001.pkt", {}, {}, "", "", "", {}};
    Reports reports;
    EXPECT_FALSE(WritePacket(settings_, order, reports).has_value());
    reports.Deliver();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Error opening packet (" + order.path + "), skipped"}));
}

} // namespace
