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

const char* const kWarning = "One or more fields in the settings notebook are not entered. See "
                             "TW.LOG for more information.";

std::string NotFound(const char* section, const char* key)
{
    return std::string(">>> Configuration Initialisation: Not found `") + section + "' `" + key +
           "'";
}

Settings FilledSettings()
{
    Settings settings{};
    Configuration& c = settings.configuration;
    SetField(c.dirNetmail, "/var/fido/netmail/");
    SetField(c.dirNodelist, "/var/fido/nodelist/");
    SetField(c.dirIncoming, "/var/fido/in/");
    SetField(c.dirTemp, "/var/fido/tmp/");
    SetField(c.modemDialPrefix, "ATDT");
    SetField(c.modemInitStrings, "ATZ\rAT&F1\r");
    SetField(c.modemBaudrateString, "38400");
    SetField(c.modemComportString, "/dev/ttyUSB0");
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
    SetField(c.nodePhone, "-Unpublished-");
    SetField(c.nodeLocation, "Loopback");
    SetField(c.miscTossCommand, "crashmail TOSS");
    c.soundEnabled = 1;
    SetField(c.soundAbout, "/usr/share/sounds/about.wav");
    SetField(c.soundFinished, "done.wav");
    SetField(c.soundAborted, "abort.wav");
    c.optionDisplayEmsi = 1;
    c.optionEmsiCRCCheck = 1;
    c.optionDebugEmsi = 0;
    c.optionDebugZModem = 1;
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
    BossInfo& boss = settings.bossTable[2]; // slot 3; slots 1 and 2 stay free
    SetField(boss.bossName, "Test Boss");
    SetField(boss.bossPhone, "555-1234");
    SetField(boss.bossAddressString, "2:280/1.0");
    SetField(boss.pointAddressString, "2:280/1.5");
    boss.bossAddress = {2, 280, 1, 0};
    boss.pointAddress = {2, 280, 1, 5};
    SetField(boss.routeTo, "2:* 1:*");
    SetField(boss.passwordSession, "SECRET");
    SetField(boss.passwordPacket, "PKTPW");
    SetField(boss.passwordAreamgr, "AREAPW");
    SetField(boss.passwordFilemgr, "FILEPW");
    return settings;
}

} // namespace

TEST_F(ConfigurationTest, EmptyProfileReportsEveryKeyWithoutDefaultInLoadOrder)
{
    ConfigurationLoad();
    std::vector<std::string> want = EmptyProfileNotFoundLines();
    EXPECT_EQ(NotFoundLines(), want);
    EXPECT_EQ(windows_.Boxes(),
              (std::vector<RecordingWindowPort::Box>{{"Warning", kWarning, false}}));

    Settings loaded = SettingsSnapshot();
    EXPECT_EQ(FieldText(loaded.configuration.modemDialPrefix), "ATDT");
    EXPECT_EQ(FieldText(loaded.configuration.nodeName), "using Osgrave Tidewell/2");
    EXPECT_EQ(loaded.configuration.nodeDataPath, "./Nodex.Dat");
    for (const BossInfo& boss : loaded.bossTable)
        EXPECT_FALSE(boss.InUse());
    // The log lines reached the file too.
    EXPECT_NE(ReadWholeFile(kLogName).find(want.back()), std::string::npos);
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
    ConfigurationLoad();
    EXPECT_TRUE(NotFoundLines().empty());
    EXPECT_TRUE(windows_.Boxes().empty());
    EXPECT_EQ(SettingsSnapshot(), original);
    for (const std::string& line : windows_.LogLines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST_F(ConfigurationTest, PlainPasswordIsReadAndSealedAtTheNextSave)
{
    ReplaceSettings(FilledSettings());
    ConfigurationSave();
    std::string text = ReadWholeFile("TW.INI");
    std::size_t at = text.find("passwordSession=", text.find("[BossInfo3]"));
    std::size_t end = text.find('\n', at);
    text.replace(at, end - at, "passwordSession=PLAIN");
    WriteWholeFile("TW.INI", text);

    ConfigurationLoad();
    EXPECT_EQ(FieldText(SettingsSnapshot().bossTable[2].passwordSession), "PLAIN");
    ConfigurationSave();
    EXPECT_EQ(ReadWholeFile("TW.INI").find("PLAIN"), std::string::npos);
    ConfigurationLoad();
    EXPECT_EQ(FieldText(SettingsSnapshot().bossTable[2].passwordSession), "PLAIN");
}

TEST_F(ConfigurationTest, FreeSlotIsSkippedSilentlyAndStoredEmptyDefaultIsReported)
{
    WriteWholeFile("TW.INI", "[Modem]\nmodemDialPrefix=\n[BossInfo2]\nbossName=\nbossPhone=1\n"
                             "[BossInfo3]\nbossName=Third\nbossPhone=555\n"
                             "bossAddressString=2:280/1.0\npointAddressString=2:280/1.5\n"
                             "routeTo=2:*\npasswordSession=s\npasswordPacket=p\n"
                             "passwordAreamgr=a\npasswordFilemgr=f\nbossAddress=2:280/1.0\n"
                             "pointAddress=2:280/1.5\n");
    ConfigurationLoad();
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
    ConfigurationLoad();
    Settings loaded = SettingsSnapshot();
    EXPECT_EQ(FieldText(loaded.configuration.dirNetmail), std::string(32, 'x'));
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
