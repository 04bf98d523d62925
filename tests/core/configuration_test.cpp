#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "empty_profile.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"

namespace {

class ConfigurationTest : public ::testing::Test {
protected:
    ConfigurationTest()
        : cwd_(dir_.Path())
    {
        SetWindowPort(&windows_);
    }
    ~ConfigurationTest() override
    {
        SetWindowPort(nullptr);
        ReplaceSettings(Settings{});
    }

    std::vector<std::string> NotFoundLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : windows_.LogLines()) {
            if (line.starts_with(">>> Configuration Initialisation: Not found"))
                lines.push_back(line);
        }
        return lines;
    }

    ScratchDir dir_;
    WorkingDirectoryScope cwd_;
    RecordingWindowPort windows_;
};

std::string NotFound(const char* section, const char* key)
{
    return std::string(">>> Configuration Initialisation: Not found `") + section + "' `" + key +
           "'";
}

Settings FilledSettings()
{
    Settings settings{};
    Configuration& c = settings.configuration;
    c.dirNetmail = "/var/fido/netmail/";
    c.dirNodelist = "/var/fido/nodelist/";
    c.dirIncoming = "/var/fido/in/";
    c.dirTemp = "/var/fido/tmp/";
    SetField(c.modemDialPrefix, "ATDT");
    SetField(c.modemInitStrings, "ATZ\rAT&F1\r");
    SetField(c.modemBaudrateString, "38400");
    c.modemComportString = "/dev/ttyUSB0";
    SetField(c.modemConnect, "CONNECT");
    SetField(c.modemOk, "OK");
    SetField(c.modemNoCarrier, "NO CARRIER");
    SetField(c.modemNoDialtone, "NO DIAL");
    SetField(c.modemBusy, "BUSY");
    c.modemBaudrate = 38400;
    c.modemRetryDelay = 30;
    c.modemRetryMax = 5;
    SetField(c.nodeName, "Test Point");
    SetField(c.nodeUser, "Point User");
    c.nodePhone = "-Unpublished-";
    SetField(c.nodeLocation, "Loopback");
    c.miscTossCommand = "crashmail TOSS";
    c.soundEnabled = 1;
    c.soundAbout = "/usr/share/sounds/about.wav";
    c.soundFinished = "done.wav";
    c.soundAborted = "abort.wav";
    c.optionDisplayEmsi = 1;
    c.optionEmsiCRCCheck = 1;
    c.optionDebugEmsi = 0;
    c.optionDebugZModem = 1;
    c.optionCallOrder = static_cast<std::uint16_t>(CallOrder::ModemOnly);
    c.startupAutoPoll = 3;
    c.startupPollDelay = 15;
    c.autotruncateEnabled = 1;
    c.autotruncateSize = 1;
    c.autotruncateMinKb = 50;
    c.autotruncateMaxKb = 100;
    c.autotruncateMinDays = 7;
    c.autotruncateMaxDays = 30;
    c.sysopIndexPath = "/var/fido/nodelist/Sysop.Ndx";
    c.nodeIndexPath = "/var/fido/nodelist/Nodex.Ndx";
    c.nodeDataPath = "/var/fido/nodelist/Nodex.Dat";
    c.nodeFlagsPath = "/var/fido/nodelist/Nodex.Flg";
    BossInfo& boss = settings.bossTable[2]; // slot 3; slots 1 and 2 stay free
    SetField(boss.bossName, "Test Boss");
    boss.bossPhone = "555-1234";
    SetField(boss.bossAddressString, "2:280/1.0");
    SetField(boss.pointAddressString, "2:280/1.5");
    boss.bossAddress = {2, 280, 1, 0};
    boss.pointAddress = {2, 280, 1, 5};
    SetField(boss.routeTo, "2:* 1:*");
    SetField(boss.passwordSession, "SECRET");
    SetField(boss.passwordPacket, "PKTPW");
    SetField(boss.passwordAreamgr, "AREAPW");
    SetField(boss.passwordFilemgr, "FILEPW");
    SetField(boss.certificatePin,
             "9F:86:D0:81:88:4C:7D:65:9A:2F:EA:A0:C5:5A:D0:15:A3:BF:4F:1B:2B:0B:"
             "82:2C:D1:5D:6C:15:B0:F0:0A:08");
    boss.authentication = BossAuthentication::PlainOnly;
    return settings;
}

} // namespace

TEST_F(ConfigurationTest, EmptyProfileReportsEveryKeyWithoutDefaultInLoadOrder)
{
    EXPECT_TRUE(ConfigurationLoad());
    std::vector<std::string> want = EmptyProfileNotFoundLines();
    EXPECT_EQ(NotFoundLines(), want);
    EXPECT_EQ(windows_.Boxes(),
              (std::vector<RecordingWindowPort::Box>{{"Warning", EmptyProfileWarning(), false}}));

    Settings loaded = SettingsSnapshot();
    EXPECT_EQ(FieldText(loaded.configuration.modemDialPrefix), "ATDT");
    EXPECT_EQ(FieldText(loaded.configuration.nodeName), "using Osgrave Tidewell/2");
    EXPECT_EQ(loaded.configuration.nodeDataPath, "./Nodex.Dat");
    for (const BossInfo& boss : loaded.bossTable)
        EXPECT_FALSE(boss.InUse());
    // The log lines reached the file too.
    EXPECT_NE(ReadWholeFile(kLogName).find(want.back()), std::string::npos);
}

// A profile made in the notebook leaves the optional texts empty: no warning, no log line. A
// field still missing is named in the box itself.
TEST_F(ConfigurationTest, EmptyOptionalFieldsAreNoWarningAndMissingOnesAreNamed)
{
    Settings settings = FilledSettings();
    Configuration& c = settings.configuration;
    c.miscTossCommand.clear();
    c.soundAbout.clear();
    c.soundFinished.clear();
    c.soundAborted.clear();
    BossInfo& boss = settings.bossTable[2];
    for (char* optional :
         {boss.routeTo, boss.passwordPacket, boss.passwordAreamgr, boss.passwordFilemgr})
        optional[0] = '\0';
    ReplaceSettings(settings);
    ConfigurationSave();
    windows_.Clear();
    std::string warning = "unchanged";
    EXPECT_TRUE(ConfigurationLoad(warning));
    EXPECT_EQ(warning, "");
    EXPECT_EQ(NotFoundLines(), std::vector<std::string>{});
    EXPECT_EQ(windows_.Boxes(), std::vector<RecordingWindowPort::Box>{});

    boss.bossPhone.clear();
    c.dirTemp.clear();
    ReplaceSettings(settings);
    ConfigurationSave();
    EXPECT_TRUE(ConfigurationLoad(warning));
    EXPECT_EQ(warning, "One or more fields in the settings notebook are not entered: Directory "
                       "dirTemp, BossInfo3 bossPhone. See tw.log for more information.");
}

TEST_F(ConfigurationTest, SaveThenLoadGivesTheSameSettingsAndNoPasswordInClear)
{
    Settings original = FilledSettings();
    ReplaceSettings(original);
    ConfigurationSave();
    EXPECT_EQ(windows_.Boxes().back().text, "Information saved");

    std::string written = ReadWholeFile("TW.INI");
    for (const char* secret : {"SECRET", "PKTPW", "AREAPW", "FILEPW"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    EXPECT_NE(written.find("modemRetryMax=5"), std::string::npos); // numbers stay readable
    EXPECT_NE(written.find("bossAddress=2:280/1.0"), std::string::npos);

    ReplaceSettings(Settings{});
    windows_.Clear();
    EXPECT_TRUE(ConfigurationLoad());
    EXPECT_TRUE(NotFoundLines().empty());
    EXPECT_TRUE(windows_.Boxes().empty());
    EXPECT_EQ(SettingsSnapshot(), original);
    for (const std::string& line : windows_.LogLines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST_F(ConfigurationTest, PlainPasswordIsSealedAsSoonAsItIsRead)
{
    ReplaceSettings(FilledSettings());
    ConfigurationSave();
    std::string text = ReadWholeFile("TW.INI");
    std::size_t at = text.find("passwordSession=", text.find("[BossInfo3]"));
    std::size_t end = text.find('\n', at);
    text.replace(at, end - at, "passwordSession=PLAIN");
    WriteWholeFile("TW.INI", text);

    windows_.Clear();
    EXPECT_TRUE(ConfigurationLoad());
    EXPECT_EQ(FieldText(SettingsSnapshot().bossTable[2].passwordSession), "PLAIN");
    EXPECT_EQ(ReadWholeFile("TW.INI").find("PLAIN"), std::string::npos);
    std::vector<std::string> lines = windows_.LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Plain passwords in TW.INI have been sealed"),
              1);
    EXPECT_TRUE(windows_.Boxes().empty());

    windows_.Clear();
    EXPECT_TRUE(ConfigurationLoad()); // nothing left to seal
    EXPECT_EQ(FieldText(SettingsSnapshot().bossTable[2].passwordSession), "PLAIN");
    lines = windows_.LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Plain passwords in TW.INI have been sealed"),
              0);
}

TEST_F(ConfigurationTest, FreeSlotIsSkippedSilentlyAndStoredEmptyDefaultIsReported)
{
    WriteWholeFile("TW.INI", "[Modem]\nmodemDialPrefix=\n[BossInfo2]\nbossName=\nbossPhone=1\n"
                             "[BossInfo3]\nbossName=Third\nbossPhone=555\n"
                             "bossAddressString=2:280/1.0\npointAddressString=2:280/1.5\n"
                             "routeTo=2:*\npasswordSession=s\npasswordPacket=p\n"
                             "passwordAreamgr=a\npasswordFilemgr=f\nbossAddress=2:280/1.0\n"
                             "pointAddress=2:280/1.5\n");
    EXPECT_TRUE(ConfigurationLoad());
    std::vector<std::string> lines = NotFoundLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), NotFound("Modem", "modemDialPrefix")),
              lines.end());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("BossInfo"), std::string::npos) << line;
    Settings loaded = SettingsSnapshot();
    EXPECT_FALSE(loaded.bossTable[1].InUse());
    EXPECT_EQ(FieldText(loaded.bossTable[2].bossName), "Third");
    EXPECT_EQ(loaded.bossTable[2].pointAddress, (NetAddress{2, 280, 1, 5}));
}

TEST_F(ConfigurationTest, DamagedProfileLoadsWhatItCan)
{
    std::string longValue(500, 'x');
    WriteWholeFile("TW.INI", "\x01\x02garbage\n[Directory\n[Directory]\ndirNetmail=" + longValue +
                                 "\ndirNetmail=second\n=novalue\n[Modem]\nmodemRetryMax=12abc\n"
                                 "modemBaudrate=99999999999\n[Node]\nnodeUser=Point User");
    EXPECT_TRUE(ConfigurationLoad());
    Settings loaded = SettingsSnapshot();
    EXPECT_EQ(loaded.configuration.dirNetmail, longValue + "/");
    EXPECT_EQ(FieldText(loaded.configuration.nodeUser), "Point User"); // torn last line
    std::vector<std::string> lines = NotFoundLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), NotFound("Modem", "modemRetryMax")),
              lines.end());
}

TEST_F(ConfigurationTest, OnlyTheFirstStartCheckOfADayIsTrue)
{
    std::tm noon{};
    noon.tm_year = 126;
    noon.tm_mon = 11;
    noon.tm_mday = 16;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    std::time_t today = std::mktime(&noon);
    EXPECT_TRUE(CheckFirstStartToday(today));
    EXPECT_FALSE(CheckFirstStartToday(today + 3600));
    noon.tm_year = 127; // the same date a year later
    EXPECT_TRUE(CheckFirstStartToday(std::mktime(&noon)));
}

// A profile whose values are all right but for one key.
std::string ProfileWith(const std::string& section, const std::string& key,
                        const std::string& value)
{
    std::string text = "[" + section + "]\n" + key + "=" + value + "\n";
    if (section != "BossInfo1")
        return text;
    return text + "bossName=Boss\nbossPhone=555\nbossAddressString=2:280/1.0\n"
                  "pointAddressString=2:280/1.5\nrouteTo=2:*\npasswordSession=s\n"
                  "passwordPacket=p\npasswordAreamgr=a\npasswordFilemgr=f\n"
                  "bossAddress=2:280/1\npointAddress=2:280/1.5\n";
}

TEST_F(ConfigurationTest, ValuesAreLoadedWholeOrRefusedNeverCut)
{
    struct Case {
        const char* section;
        const char* key;
        std::string value;
        std::string loaded; // what the setting holds afterwards
        bool refused;
        std::string (*held)(const Settings&);
    };
    auto dirIncoming = [](const Settings& s) { return s.configuration.dirIncoming; };
    auto dirNetmail = [](const Settings& s) { return s.configuration.dirNetmail; };
    auto dirTemp = [](const Settings& s) { return s.configuration.dirTemp; };
    auto toss = [](const Settings& s) { return s.configuration.miscTossCommand; };
    auto port = [](const Settings& s) { return s.configuration.modemComportString; };
    auto nodeName = [](const Settings& s) {
        return std::string(FieldText(s.configuration.nodeName));
    };
    auto phone = [](const Settings& s) { return s.bossTable[0].bossPhone; };
    auto password = [](const Settings& s) {
        return std::string(FieldText(s.bossTable[0].passwordSession));
    };
    const std::string deepPath =
        "/home/jane/fidonet/point-system/netmail/" + std::string(3000, 'd') + "/";
    const Case cases[] = {
        {"Directory", "dirIncoming", "/home/jane/fidonet/points/inbound/",
         "/home/jane/fidonet/points/inbound/", false, dirIncoming},
        {"Directory", "dirNetmail", deepPath, deepPath, false, dirNetmail},
        {"Directory", "dirTemp", "/tmp/" + std::string(4091, 't'), "", true, dirTemp},
        {"Misc", "miscTossCommand", "/usr/local/bin/toss --config " + std::string(200, 'c'),
         "/usr/local/bin/toss --config " + std::string(200, 'c'), false, toss},
        {"Modem", "modemComportString", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00", false, port},
        {"Node", "nodeName", std::string(33, 'n'), "using Osgrave Tidewell/2", true, nodeName},
        {"Node", "nodeName", std::string(32, 'n'), std::string(32, 'n'), false, nodeName},
        {"BossInfo1", "bossPhone", "binkp:" + std::string(60, 'h') + ".example.org|555-1234",
         "binkp:" + std::string(60, 'h') + ".example.org|555-1234", false, phone},
        {"BossInfo1", "passwordSession", std::string(40, 'p'), "", true, password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.value.size()));
        WriteWholeFile("TW.INI", ProfileWith(c.section, c.key, c.value));
        windows_.Clear();
        EXPECT_TRUE(ConfigurationLoad());
        Settings loaded = SettingsSnapshot();
        std::string held = c.held(SettingsSnapshot());
        EXPECT_EQ(held, c.loaded);

        std::vector<std::string> lines = windows_.LogLines();
        bool reported = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(">>> Configuration Initialisation: Too long `" +
                                    std::string(c.section) + "' `" + c.key + "'");
        });
        EXPECT_EQ(reported, c.refused);
        if (!c.refused)
            continue;
        // The refused value stays in the file through a save, for the user to mend.
        ConfigurationSave();
        ReplaceSettings(Settings{});
        windows_.Clear();
        EXPECT_TRUE(ConfigurationLoad());
        lines = windows_.LogLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(">>> Configuration Initialisation: Too long `" +
                                    std::string(c.section) + "' `" + c.key + "'");
        }));
    }
}

// The authentication is a number of a few; profiles from before it came have none.
TEST_F(ConfigurationTest, AuthenticationIsTheDefaultWhenMissingAndAnUnknownOneIsKept)
{
    struct Case {
        const char* line; // empty: no such key
        BossAuthentication loaded;
        bool refused;
    };
    const Case cases[] = {
        {"", BossAuthentication::CramWhenOffered, false},
        {"authentication=2\n", BossAuthentication::CramRequired, false},
        {"authentication=3\n", BossAuthentication::CramWhenOffered, true},
        {"authentication=plain\n", BossAuthentication::CramWhenOffered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteWholeFile("TW.INI", ProfileWith("BossInfo1", "certificatePin", "") + c.line);
        windows_.Clear();
        std::string warning;
        EXPECT_TRUE(ConfigurationLoad(warning));
        EXPECT_EQ(SettingsSnapshot().bossTable[0].authentication, c.loaded);
        EXPECT_EQ(warning.find("BossInfo1 authentication") != std::string::npos, c.refused);
        ConfigurationSave();
        const std::string saved = ReadWholeFile("TW.INI");
        EXPECT_NE(saved.find(c.refused ? c.line : "authentication="), std::string::npos);
    }
}

TEST_F(ConfigurationTest, SlotWithANameTooLongIsKeptWholeThroughASave)
{
    WriteWholeFile("TW.INI", ProfileWith("BossInfo1", "bossName", std::string(40, 'b')));
    EXPECT_TRUE(ConfigurationLoad());
    EXPECT_FALSE(SettingsSnapshot().bossTable[0].InUse());
    ConfigurationSave();
    std::string saved = ReadWholeFile("TW.INI");
    for (const char* kept : {"bossPhone=555", "passwordSession=s", "bossAddress=2:280/1\n"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept;
}

TEST_F(ConfigurationTest, DirectoriesEndWithASlashAndNodeAddressesMeanPointZero)
{
    WriteWholeFile("TW.INI", "[Directory]\ndirNetmail=/var/fido/netmail\ndirNodelist=nodelist\n"
                             "dirIncoming=/var/fido/in/\ndirTemp=\n" +
                                 ProfileWith("BossInfo1", "bossAddressString", "2:280/1"));
    EXPECT_TRUE(ConfigurationLoad());
    Settings loaded = SettingsSnapshot();
    EXPECT_EQ(loaded.configuration.dirNetmail, "/var/fido/netmail/");
    EXPECT_EQ(loaded.configuration.dirNodelist, "nodelist/");
    EXPECT_EQ(loaded.configuration.dirIncoming, "/var/fido/in/");
    EXPECT_EQ(loaded.configuration.dirTemp, "");
    const BossInfo& boss = loaded.bossTable[0];
    EXPECT_EQ(boss.bossAddress, (NetAddress{2, 280, 1, 0}));
    EXPECT_EQ(FieldText(boss.bossAddressString), "2:280/1.0");
    std::vector<std::string> lines = NotFoundLines();
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("BossInfo1"), std::string::npos) << line;
}

TEST_F(ConfigurationTest, ReadOnlyProfileIsReadAndNeverReplaced)
{
    ReplaceSettings(FilledSettings());
    ConfigurationSave();
    std::string before = ReadWholeFile("TW.INI");
    ASSERT_EQ(::chmod("TW.INI", 0444), 0);
    ReplaceSettings(Settings{});
    windows_.Clear();
    EXPECT_TRUE(ConfigurationLoad());
    EXPECT_EQ(SettingsSnapshot(), FilledSettings());
    EXPECT_TRUE(windows_.Boxes().empty());

    ConfigurationSave();
    EXPECT_EQ(windows_.Boxes().back().text, "Unable to write TW.INI");
    EXPECT_EQ(ReadWholeFile("TW.INI"), before);
}

TEST_F(ConfigurationTest, ProfileThatCannotBeReadIsReported)
{
    ASSERT_EQ(::mkdir("TW.INI", 0755), 0);
    EXPECT_FALSE(ConfigurationLoad());
    EXPECT_EQ(windows_.Boxes().back().text, "Unable to open TW.INI");
}

TEST_F(ConfigurationTest, TheReadmesSampleProfileLoadsWithoutWarnings)
{
    const char* source = std::getenv("TW_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string readme = ReadWholeFile(std::string(source) + "/README.md");
    std::size_t start = readme.find("```ini\n");
    ASSERT_NE(start, std::string::npos);
    start += 7;
    WriteWholeFile("TW.INI", readme.substr(start, readme.find("```", start) - start));
    EXPECT_TRUE(ConfigurationLoad());
    EXPECT_TRUE(windows_.Boxes().empty());
    for (const std::string& line : windows_.LogLines())
        EXPECT_FALSE(line.starts_with(">>> Configuration")) << line;
    EXPECT_EQ(SettingsSnapshot().bossTable[0].bossAddress, (NetAddress{2, 280, 1, 0}));
}
