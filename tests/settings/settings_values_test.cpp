#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "platform/recording_window_port.h"
#include "settings/settings_values.h"

TEST(SettingsValues, NumbersAreReadAsTheProgramAlwaysDidAndKeptInTheirWidth)
{
    struct Case {
        const char* text;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"19200", 19200},    {"  42 sec", 42},  {"+7", 7},    {"baud", 0}, {"", 0},
        {"-1", 0xFFFFFFFFu}, {"4294967297", 1}, {"12a3", 12}, {"\t9", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSettingNumber(c.text), c.want);
    }
    // A 16-bit setting keeps the low bits of a larger number.
    EXPECT_EQ(static_cast<std::uint16_t>(ParseSettingNumber("70000")), 4464);
}

TEST(SettingsValues, UpperCaseTouchesOnlyTheLettersAToZ)
{
    std::string text = "atz~&c1 ok\xe9";
    ToUpperCase(text);
    EXPECT_EQ(text, "ATZ~&C1 OK\xe9");
}

TEST(SettingsValues, DirectoriesEndInASlashUnlessEmpty)
{
    EXPECT_EQ(AsDirectory("/home/point/in"), "/home/point/in/");
    EXPECT_EQ(AsDirectory("/home/point/in/"), "/home/point/in/");
    EXPECT_EQ(AsDirectory(""), "");
}

TEST(SettingsValues, TruncationLimitsAreCorrectedWithTheirWarnings)
{
    struct Case {
        std::uint16_t maxKb, minKb, maxDays, minDays;
        std::uint16_t wantMaxKb, wantMinKb, wantMinDays;
        std::vector<std::string> warnings;
    };
    const std::string smaller = "KbMin is set to be smaller than KbMax";
    const std::string tenKb = "KbMin is set to be 10 Kb smaller than KbMax";
    const std::string atLeast = "KbMax is set to be at least 20 Kb";
    const std::string days = "DayMin is set to one day less than MaxDays";
    const Case cases[] = {
        {100, 50, 7, 3, 100, 50, 3, {}},
        {100, 95, 7, 3, 100, 89, 3, {tenKb}},
        {15, 4, 7, 3, 20, 9, 3, {atLeast}},
        {5, 5, 7, 3, 20, 9, 3, {smaller, tenKb, atLeast}},
        {100, 50, 7, 7, 100, 50, 6, {days}},
        {100, 50, 0, 0, 100, 50, 65535, {days}}, // as the program always did
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxKb << "/" << c.minKb);
        RecordingWindowPort port;
        SetWindowPort(&port);
        Configuration configuration{};
        configuration.autotruncateMaxKb = c.maxKb;
        configuration.autotruncateMinKb = c.minKb;
        configuration.autotruncateMaxDays = c.maxDays;
        configuration.autotruncateMinDays = c.minDays;
        CorrectTruncationLimits(configuration);
        SetWindowPort(nullptr);
        EXPECT_EQ(configuration.autotruncateMaxKb, c.wantMaxKb);
        EXPECT_EQ(configuration.autotruncateMinKb, c.wantMinKb);
        EXPECT_EQ(configuration.autotruncateMinDays, c.wantMinDays);
        std::vector<std::string> shown;
        for (const RecordingWindowPort::Box& box : port.Boxes())
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.warnings);
    }
}

TEST(SettingsValues, CompactingMovesTheBossesToTheFrontInTheirOrder)
{
    BossTable table{};
    SetField(table[0].bossName, "One");
    SetField(table[2].bossName, "Three");
    SetField(table[2].passwordSession, "Secret");
    SetField(table[4].bossName, "Five");
    SetField(table[5].routeTo, "2:*"); // left over in a free slot
    CompactBossTable(table);
    EXPECT_EQ(FieldText(table[0].bossName), "One");
    EXPECT_EQ(FieldText(table[1].bossName), "Three");
    EXPECT_EQ(FieldText(table[1].passwordSession), "Secret");
    EXPECT_EQ(FieldText(table[2].bossName), "Five");
    for (std::size_t slot = 3; slot < table.size(); ++slot)
        EXPECT_EQ(table[slot], BossInfo{}) << "slot " << slot + 1;
}

TEST(SettingsValues, TypedAddressesAreReadAsTheProfileLoaderReadsThem)
{
    struct Case {
        const char* typed;
        std::optional<std::string> text; // none: refused
        NetAddress address;
    };
    const Case cases[] = {
        {"2:280/1", "2:280/1.0", {2, 280, 1, 0}},
        {"2:280/1.5 ", "2:280/1.5", {2, 280, 1, 5}},
        {"", "", {}},
        {"  ", "", {}},
        {"2:280/l", std::nullopt, {}},
        {"2:280", std::nullopt, {}},
        {"2:280/1.5x", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<TypedAddress> read = ReadTypedAddress(c.typed);
        ASSERT_EQ(read.has_value(), c.text.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->text, *c.text);
        EXPECT_EQ(read->address, c.address);
    }
}

TEST(SettingsValues, APortIsADevicePathOrANumber)
{
    for (const char* port : {"/dev/ttyUSB0", "1", "2", ""})
        EXPECT_TRUE(IsPortSetting(port)) << port;
    for (const char* port : {"COM2", "0", "ttyS0", "2x", " 2"})
        EXPECT_FALSE(IsPortSetting(port)) << port;
}
