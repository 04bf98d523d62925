#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/sound.h"
#include "core/temp_directory.h"
#include "platform/clock.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    LogTest()
        : cwd_(dir_.Path())
    {
        SetWindowPort(&windows_);
    }
    ~LogTest() override
    {
        SetWindowPort(nullptr);
        ReplaceSettings(Settings{});
    }

    static void UseTruncation(std::uint32_t bySize, std::uint16_t minimum, std::uint16_t maximum)
    {
        Settings settings{};
        settings.configuration.autotruncateEnabled = 1;
        settings.configuration.autotruncateSize = bySize;
        if (bySize != 0) {
            settings.configuration.autotruncateMinKb = minimum;
            settings.configuration.autotruncateMaxKb = maximum;
        } else {
            settings.configuration.autotruncateMinDays = minimum;
            settings.configuration.autotruncateMaxDays = maximum;
        }
        ReplaceSettings(settings);
    }
    // Cuts the log as the published settings ask.
    static void Truncate(std::time_t now = CurrentTime())
    {
        TruncateLog(LogTruncationOf(SettingsSnapshot().configuration), now);
    }

    // One run: an empty line, a start line and filler lines up to about size bytes.
    static std::string Run(int number, std::size_t size)
    {
        std::string run = "\nMon 20 May 96  22:14:04 run " + std::to_string(number) + " started\n";
        while (run.size() < size)
            run += "Mon 20 May 96  22:14:05 run " + std::to_string(number) + " filler line\n";
        return run;
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ScratchDir dir_;
    WorkingDirectoryScope cwd_;
    RecordingWindowPort windows_;
};

std::string Stamp(std::time_t time) { return FormatLogTimestamp(LocalTime(time)); }

} // namespace

TEST_F(LogTest, WritesStampedLinesAndEmptyLinesAndHandsThemToTheLogPage)
{
    WriteLog("%s", "");
    WriteLog("Autopoll will begin in %d seconds", 15);
    std::vector<std::string> lines = Lines(ReadWholeFile(kLogName));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(lines[1].ends_with(" Autopoll will begin in 15 seconds"));
    EXPECT_EQ(ParseLogDate(lines[1]) / 86400, ParseLogDate(Stamp(CurrentTime())) / 86400);
    EXPECT_EQ(windows_.LogLines(),
              (std::vector<std::string>{"", "Autopoll will begin in 15 seconds"}));
}

TEST_F(LogTest, TimestampUsesEnglishNamesAndTwoBlanks)
{
    std::tm time{};
    time.tm_year = 96;
    time.tm_mon = 4;
    time.tm_mday = 20;
    time.tm_wday = 1;
    time.tm_hour = 22;
    time.tm_min = 14;
    time.tm_sec = 4;
    EXPECT_EQ(FormatLogTimestamp(time), "Mon 20 May 96  22:14:04");
    EXPECT_EQ(FormatAscTime(time), "Mon May 20 22:14:04 1996");
}

TEST_F(LogTest, LongTextIsCutAndThreadsNeverMixLines)
{
    std::string huge(5000, 'a');
    WriteLog("%s", huge.c_str());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            std::string text(300, static_cast<char>('b' + t));
            for (int i = 0; i < 200; ++i)
                WriteLog("%s", text.c_str());
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    std::vector<std::string> lines = Lines(ReadWholeFile(kLogName));
    ASSERT_EQ(lines.size(), 801u);
    EXPECT_EQ(lines[0].size(), 24 + kMaxLogText);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string text = lines[i].substr(24);
        ASSERT_EQ(text, std::string(300, text[0])) << "line " << i;
    }
}

TEST(ParseLogDate, CountsDaysAsTheLogAlwaysDid)
{
    struct Case {
        const char* line;
        std::uint32_t days;
    };
    const Case cases[] = {
        {"Mon 20 May 96  22:14:04 x", (96 - 70) * 365 + (96 - 70) / 4 + 20 + 120},
        {"Thu 01 Jan 70  00:00:00", 1},
        {"Wed 16 Dec 26  05:22:09 x", (126 - 70) * 365 + (126 - 70) / 4 + 16 + 334},
        {"Sat 20 Foo 96  00:00:00", (96 - 70) * 365 + (96 - 70) / 4 + 20}, // January
        {"garbage", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseLogDate(c.line), c.days * 86400u);
    }
}

TEST(ParseLogDate, NeverDatesALineEarlierThanItsDay)
{
    // Every day from 1970 to 2069: the value must not lie before the midnight that starts it.
    const std::time_t daysTo2070 = 36525;
    for (std::time_t day = 0; day < daysTo2070 * 86400; day += 86400) {
        std::tm utc{};
        gmtime_r(&day, &utc);
        std::string line = FormatLogTimestamp(utc) + " text";
        ASSERT_GE(ParseLogDate(line), static_cast<std::uint32_t>(day)) << line;
        ASSERT_LT(ParseLogDate(line), static_cast<std::uint32_t>(day) + 2 * 86400) << line;
    }
}

TEST_F(LogTest, SizeTruncationKeepsTheRunsAfterTheFirstEmptyLineInTheKeptPart)
{
    UseTruncation(1, 50, 100);
    std::string log = Run(1, 60 * 1024) + Run(2, 30 * 1024) + Run(3, 30 * 1024);
    WriteWholeFile(kLogName, log);
    Truncate();
    std::string kept = ReadWholeFile(kLogName);
    EXPECT_TRUE(kept.starts_with("Mon 20 May 96  22:14:04 run 3 started\n"));
    std::vector<std::string> lines = Lines(kept);
    EXPECT_TRUE(lines.back().ends_with(
        "Logfile truncated from " + std::to_string(log.size() / 1024) + " Kb to " +
        std::to_string((Run(3, 30 * 1024).size() - 1) / 1024) + " Kb"));
    // Every line of run 3 is there exactly once.
    EXPECT_EQ(lines.size() - 1, Lines(Run(3, 30 * 1024)).size() - 1);
}

TEST_F(LogTest, SizeTruncationTriggersOnlyAboveTheLimit)
{
    UseTruncation(1, 50, 100);
    for (std::size_t size : {std::size_t(99 * 1024), std::size_t(100 * 1024)}) {
        std::string log = Run(1, size - 200);
        log += std::string(size - log.size() - 1, 'x') + "\n";
        ASSERT_EQ(log.size(), size);
        WriteWholeFile(kLogName, log);
        Truncate();
        EXPECT_EQ(ReadWholeFile(kLogName), log) << size;
    }
    std::string over = Run(1, 60 * 1024) + Run(2, 100);
    over += std::string(100 * 1024 + 1 - over.size() - 1, 'x') + "\n";
    WriteWholeFile(kLogName, over);
    Truncate();
    EXPECT_NE(ReadWholeFile(kLogName), over);
}

TEST_F(LogTest, SizeTruncationWithoutAnEmptyLineLosesNoTornLineAndDoesNotCrash)
{
    UseTruncation(1, 0, 1);
    WriteWholeFile(kLogName, std::string(3000, 'y')); // no line end at all
    Truncate();
    std::vector<std::string> lines = Lines(ReadWholeFile(kLogName));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("Logfile truncated from 2 Kb to 0 Kb"));
}

TEST_F(LogTest, AgeTruncationKeepsLinesAfterTheCut)
{
    UseTruncation(0, 7, 30);
    std::time_t now = CurrentTime();
    auto daysAgo = [now](int days) { return Stamp(now - std::time_t(days) * 86400); };
    std::string log = "\n" + daysAgo(40) + " old start\n" + daysAgo(20) + " old\n\n" + daysAgo(3) +
                      " new start\nundated continuation\n\n" + daysAgo(1) + " newest\n";
    WriteWholeFile(kLogName, log);
    Truncate(now);
    std::vector<std::string> lines = Lines(ReadWholeFile(kLogName));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], daysAgo(3) + " new start");
    EXPECT_EQ(lines[1], "undated continuation");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], daysAgo(1) + " newest");
    EXPECT_NE(lines[4].find("Logfile erased up to "), std::string::npos);
}

TEST_F(LogTest, AgeTruncationLooksOnlyAtTheFirstDatedLine)
{
    UseTruncation(0, 7, 30);
    std::time_t now = CurrentTime();
    std::string log = "\n" + Stamp(now - 10 * 86400) + " young first line\n" +
                      Stamp(now - 100 * 86400) + " older later line\n";
    WriteWholeFile(kLogName, log);
    Truncate(now);
    EXPECT_EQ(ReadWholeFile(kLogName), log);
}

TEST_F(LogTest, ClearTempDirectoryDeletesOnlyItsOrdinaryFiles)
{
    ReplaceSettings(Settings{});
    ClearTempDirectory();
    EXPECT_EQ(windows_.LogLines(), (std::vector<std::string>{"Temp directory is not specified"}));

    ::mkdir("tmp", 0755);
    ::mkdir("tmp/sub", 0755);
    WriteWholeFile("tmp/0118000A.pkt", "x");
    WriteWholeFile("tmp/README", "x");
    WriteWholeFile("tmp/sub/keep", "x");
    Settings settings{};
    settings.configuration.dirTemp = dir_.Path() + "/tmp/";
    ReplaceSettings(settings);
    windows_.Clear();
    ClearTempDirectory();
    EXPECT_EQ(windows_.LogLines(), (std::vector<std::string>{"Clearing temp-directory"}));
    EXPECT_FALSE(std::ifstream("tmp/0118000A.pkt"));
    EXPECT_FALSE(std::ifstream("tmp/README"));
    EXPECT_TRUE(std::ifstream("tmp/sub/keep"));
}

TEST_F(LogTest, TempDirectoryThatHoldsOtherFilesIsNeverCleared)
{
    struct Case {
        const char* temp;
        const char* other; // dirNetmail, dirIncoming or nothing
        std::string otherValue;
        const char* reason;
    };
    const std::string work = dir_.Path() + "/";
    const Case cases[] = {
        {"", nullptr, "", "it is the working directory"},
        {"keys/", nullptr, "", "it holds TW.KEY"},
        {"fido/", "netmail", work + "fido/netmail/", "it contains the netmail directory"},
        {"in/", "incoming", work + "in/", "it is the incoming directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string temp = work + c.temp;
        std::filesystem::create_directories(temp + "netmail");
        WriteWholeFile(temp + "note.txt", "the user's");
        if (std::string(c.temp) == "keys/")
            WriteWholeFile(temp + "TW.KEY", "key");
        Settings settings{};
        settings.configuration.dirTemp = temp;
        if (c.other != nullptr && std::string(c.other) == "netmail")
            settings.configuration.dirNetmail = c.otherValue;
        if (c.other != nullptr && std::string(c.other) == "incoming")
            settings.configuration.dirIncoming = c.otherValue;
        ReplaceSettings(settings);
        windows_.Clear();
        ClearTempDirectory();
        std::string line = "Temp directory " + temp + " not cleared: " + c.reason;
        EXPECT_EQ(windows_.LogLines(), std::vector<std::string>{line});
        ASSERT_EQ(windows_.Boxes().size(), 1u);
        EXPECT_EQ(windows_.Boxes()[0].text, line);
        EXPECT_EQ(ReadWholeFile(temp + "note.txt"), "the user's");
    }
}

// A sound is logged when it is played: with a file set, and sounds on or played on request.
TEST_F(LogTest, SoundsAreLoggedOnlyWhenTheyPlay)
{
    struct Case {
        std::uint32_t soundEnabled;
        const char* file;
        SoundPlay when;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, "/sounds/a.wav", SoundPlay::WhenEnabled, {"SOUND: Now playing >/sounds/a.wav<"}},
        {0, "/sounds/a.wav", SoundPlay::WhenEnabled, {}},
        {0, "/sounds/a.wav", SoundPlay::Always, {"SOUND: Now playing >/sounds/a.wav<"}},
        {1, "", SoundPlay::WhenEnabled, {}},
    };
    for (const Case& c : cases) {
        Settings settings{};
        settings.configuration.soundEnabled = c.soundEnabled;
        ReplaceSettings(settings);
        windows_.Clear();
        PlaySound(c.file, c.when);
        EXPECT_EQ(windows_.LogLines(), c.lines) << c.file << " " << c.soundEnabled;
    }
}
