#include <gtest/gtest.h>

#include "nodelist/v7_text.h"

TEST(V7Text, PackVectorsRoundTrip)
{
    struct Case {
        const char* text;
        std::vector<std::uint8_t> packed;
        const char* unpacked;
    };
    const Case cases[] = {
        {"ABC", {0x6A, 0x0E}, "ABC"},
        {"Eur", {0x9C, 0x08}, "EUR"},
        {"Jane_Example", {0x13, 0x90, 0x41, 0x06, 0x5E, 0x96, 0xA9, 0x6B}, "JANE EXAMPLE"},
        {"ab", {0x60, 0x0E}, "AB "}, // a short last group is padded with spaces
        {"", {}, ""},
        {"O`Neil", {0xA3, 0x23, 0x89, 0x07}, "O'NEIL"}, // back-quote packs as an apostrophe
        {"x(9).z", {0x26, 0x96, 0x19, 0x00}, "X 9  Z"}, // unknown characters become spaces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PackV7Text(c.text), c.packed);
        EXPECT_EQ(UnpackV7Text(c.packed), c.unpacked);
        EXPECT_EQ(V7TextForm(c.text),
                  std::string(c.unpacked).substr(0, std::string(c.text).size()));
    }
}

TEST(V7Text, UnpackSurvivesWordsOutsideTheAlphabet)
{
    // 0xFFFF = 65535 = (40 * 40 + 38) * 40 + 15: a first code of 40 is past the alphabet.
    EXPECT_EQ(UnpackV7Text(std::vector<std::uint8_t>{0xFF, 0xFF, 0x41}), " 9U");
}

TEST(V7Text, CapitalizesWordByWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"JANE EXAMPLE", "Jane Example"},
        {"O'BRIEN-SMITH", "O'Brien-Smith"},
        {"32ND STREET BBS", "32nd Street Bbs"},
        {"", ""},
    };
    for (const auto& [upper, shown] : cases)
        EXPECT_EQ(CapitalizeWords(upper), shown);
}
