#include <cstring>

#include "emsi_remote.h"
#include "session/emsi_packet.h"
#include "session_fixture.h"

using namespace std::chrono_literals;

class EmsiPacketTest : public SessionTest {
protected:
    EmsiDatResult Receive(std::string_view afterTag, bool checkCrc, std::string& packet)
    {
        EmsiDatResult result = EmsiDatResult::TimedOut;
        WithRemote([&](RemoteLine& remote) { remote.Send(afterTag); },
                   [&](SerialLine& line) {
                       result = GetEmsiDat(line, checkCrc, std::chrono::steady_clock::now() + 10s,
                                           packet);
                   });
        return result;
    }
};

TEST_F(EmsiPacketTest, CrcIsXmodem)
{
    struct Case {
        const char* text;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {"", 0x0000},         {"123456789", 0x31C3}, // the published check value
        {"EMSI_INQ", 0xC816}, {"EMSI_REQ", 0xA77E},  {"EMSI_ACK", 0xA490}, {"EMSI_NAK", 0xEEC3},
        {"EMSI_CLI", 0xFA8C}, {"EMSI_ICI", 0x2D73},  {"EMSI_HBT", 0xEAEE}, {"EMSI_IRQ", 0x8E08},
        {"\xff\x80", 0x9277}, // bytes above 127 count as unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EmsiCrc16(c.text), c.crc);
    }
}

TEST_F(EmsiPacketTest, BuildsThePointsPacket)
{
    Settings settings{};
    SetField(settings.bossTable[0].bossName, "Boss");
    SetField(settings.bossTable[0].bossAddressString, "2:280/1.0");
    SetField(settings.bossTable[0].pointAddressString, "2:280/1234.5");
    const std::string data = "{EMSI}{2:280/1234.5}{}{8N1,PUA}{ZMO}{0}{Osgrave Tidewell/2}{5.0}"
                             "{Osgrave software}{IDENT}{[][][][][][MO]}";
    ASSERT_EQ(data.size(), 105u);
    EXPECT_EQ(BuildEmsiDat("2:280/1.0", settings), EmsiDatFrame(data));
    EXPECT_EQ(BuildEmsiDat("2:280/1.0", settings).substr(0, 14), "**EMSI_DAT0069");
}

TEST_F(EmsiPacketTest, ListsEveryBossAndTakesThePasswordOfTheCalledOne)
{
    SetField(settings_.bossTable[2].bossName, "Second");
    SetField(settings_.bossTable[2].bossAddressString, "2:280/2.0");
    SetField(settings_.bossTable[2].pointAddressString, "2:280/2.7");
    SetField(settings_.bossTable[2].passwordSession, "OTHER");
    SetField(settings_.bossTable[1].pointAddressString, "9:9/9.9"); // no name: not listed
    std::string packet = BuildEmsiDat("2:280/2.0", settings_);
    EXPECT_NE(packet.find("{EMSI}{2:280/1.5 2:280/2.7}{OTHER}{8N1,PUA}"), std::string::npos)
        << packet;
    EXPECT_NE(packet.find("{[Test Point][Loopback][Tester][-Unpublished-][38400][MO]}"),
              std::string::npos);
    // The called address is compared by value: 2:280/2 is 2:280/2.0.
    EXPECT_NE(BuildEmsiDat("2:280/2", settings_).find("}{OTHER}{8N1"), std::string::npos);
}

TEST_F(EmsiPacketTest, ReceivesAndChecksTheCrc)
{
    const std::string data = BossEmsiData("PW");
    std::string good = EmsiDatFrame(data).substr(10); // after "**EMSI_DAT"
    std::string lower = good;
    for (std::size_t i = lower.size() - 5; i < lower.size() - 1; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    std::string bad = EmsiDatFrame(data, true).substr(10);
    struct Case {
        const char* name;
        std::string wire;
        bool checkCrc;
        EmsiDatResult want;
    };
    const Case cases[] = {
        {"good", good, true, EmsiDatResult::Received},
        {"lower-case CRC", lower, true, EmsiDatResult::Received},
        {"bad CRC", bad, true, EmsiDatResult::Corrupt},
        {"bad CRC unchecked", bad, false, EmsiDatResult::Received},
        {"cut short", good.substr(0, 30), true, EmsiDatResult::CarrierLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string packet;
        EXPECT_EQ(Receive(c.wire, c.checkCrc, packet), c.want);
        if (c.want == EmsiDatResult::Received) {
            EXPECT_EQ(packet, "EMSI_DAT" + good.substr(0, 4) + data);
        }
    }
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04X",
                  EmsiCrc16("EMSI_DAT" + bad.substr(0, 4) + data));
    std::string receivedCrc = bad.substr(bad.size() - 5, 4);
    EXPECT_TRUE(Logged("EMSI: CRC-error: Received " + receivedCrc + ", expected " + expected));
    EXPECT_TRUE(Logged("Emsi: The recieved EMSI_DAT is corrupt!!!!"));
    EXPECT_TRUE(Logged("GetEmsiDat: Carrier lost"));
}

TEST_F(EmsiPacketTest, RefusesALengthAboveTheBuffer)
{
    std::string packet;
    // 0x07F4 = 2036 announced: one more than the buffer can hold. Nothing of it is read.
    EXPECT_EQ(Receive("07F4" + std::string(3000, 'x'), true, packet), EmsiDatResult::Corrupt);
    EXPECT_TRUE(packet.empty());
    EXPECT_TRUE(Logged("EMSI: EMSI_DAT of 2036 characters is too long, refused"));
    // The largest length that fits is taken.
    std::string data = "{EMSI}{" + std::string(kEmsiMaxDataLength - 8, 'a') + "}";
    ASSERT_EQ(data.size(), kEmsiMaxDataLength);
    EXPECT_EQ(Receive(EmsiDatFrame(data).substr(10), true, packet), EmsiDatResult::Received);
}

TEST_F(EmsiPacketTest, ParsesTheFields)
{
    EmsiData data;
    ASSERT_EQ(ParseEmsiDat("EMSI_DAT00CD" + BossEmsiData("SECRET"), data), EmsiParseResult::Parsed);
    EXPECT_EQ(FieldText(data.akas[0]), "2:280/1@fidonet");
    EXPECT_EQ(FieldText(data.akas[1]), "2:280/2");
    EXPECT_EQ(FieldText(data.akas[2]), "");
    EXPECT_EQ(FieldText(data.password), "SECRET");
    EXPECT_EQ(FieldText(data.linkCodes), "8N1,RH1");
    EXPECT_EQ(FieldText(data.compatibilityCodes), "ZMO,XMA");
    EXPECT_EQ(FieldText(data.mailerProductCode), "FE");
    EXPECT_EQ(FieldText(data.mailerName), "TestMailer");
    EXPECT_EQ(FieldText(data.mailerVersion), "1.0");
    EXPECT_EQ(FieldText(data.mailerSerial), "42");
    EXPECT_EQ(FieldText(data.trxTime), "6B22158E");
    EXPECT_EQ(FieldText(data.identSystem), "Test Boss");
    EXPECT_EQ(FieldText(data.identCity), "Loopback");
    EXPECT_EQ(FieldText(data.identSysop), "Test Sysop");
    EXPECT_EQ(FieldText(data.identPhone), "-Unpublished-");
    EXPECT_EQ(FieldText(data.identBaud), "33600");
    EXPECT_EQ(FieldText(data.identFlags), "XA,CM");
}

TEST_F(EmsiPacketTest, ParsingEdgeCases)
{
    std::string twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += (i > 1 ? " 2:280/" : "2:280/") + std::to_string(i);
    const std::string longField(60, 'L');
    struct Case {
        const char* name;
        std::string packet;
        EmsiParseResult want;
        std::function<void(const EmsiData&)> check;
    };
    const Case cases[] = {
        {"not EMSI", "EMSI_DAT0005{XYZ}", EmsiParseResult::NotEmsi, nullptr},
        {"no field at all", "EMSI_DAT0000", EmsiParseResult::NotEmsi, nullptr},
        {"EMSIX counts", "EMSI_DAT0000{EMSIX}{1:2/3}", EmsiParseResult::Parsed,
         [](const EmsiData& d) { EXPECT_EQ(FieldText(d.akas[0]), "1:2/3"); }},
        {"twelve addresses keep ten", "{EMSI}{" + twelve + "}", EmsiParseResult::Parsed,
         [](const EmsiData& d) {
             EXPECT_EQ(FieldText(d.akas[9]), "2:280/10");
             EXPECT_EQ(FieldText(d.akas[10]), "");
         }},
        {"double space", "{EMSI}{1:1/1  1:1/2}", EmsiParseResult::Parsed,
         [](const EmsiData& d) { EXPECT_EQ(FieldText(d.akas[1]), " 1:1/2"); }},
        {"long field cut to 39", "{EMSI}{" + longField + "}{" + longField + "}",
         EmsiParseResult::Parsed,
         [&](const EmsiData& d) {
             EXPECT_EQ(FieldText(d.akas[0]), longField.substr(0, 39));
             EXPECT_EQ(FieldText(d.password), longField.substr(0, 39));
         }},
        {"no IDENT", "{EMSI}{1:1/1}{}{}{}{}{}{}{}", EmsiParseResult::Parsed,
         [](const EmsiData& d) { EXPECT_EQ(FieldText(d.identSystem), ""); }},
        {"TRX# before IDENT, unknown tag between",
         "{EMSI}{1:1/1}{}{}{}{}{}{}{}{TRX#}{[1234]}{MOH#}{[99]}{IDENT}{[[Sys][City]}",
         EmsiParseResult::Parsed,
         [](const EmsiData& d) {
             EXPECT_EQ(FieldText(d.trxTime), "1234");
             EXPECT_EQ(FieldText(d.identSystem), "Sys");
             EXPECT_EQ(FieldText(d.identCity), "City");
             EXPECT_EQ(FieldText(d.identFlags), "");
         }},
        {"unclosed braces", "{EMSI}{1:1/1}{pass", EmsiParseResult::Parsed,
         [](const EmsiData& d) { EXPECT_EQ(FieldText(d.password), "pass"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmsiData data;
        std::memset(&data, 'x', sizeof data);
        EXPECT_EQ(ParseEmsiDat(c.packet, data), c.want);
        if (c.check)
            c.check(data);
    }
}
