#include <gtest/gtest.h>

#include "nodelist/compiler/raw_nodelist.h"
#include "nodelist/v7_record.h"

// The worked record: a Zone line with a V34 modem and "ICM", which is not the CM flag.
static const std::vector<std::uint8_t> kWorkedRecord = {
    0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x00, 0x0C, 0x00, 0x09, 0x0C, 0x01, 0x10, 0x70, 0x33, 0x32, 0x2D, 0x33,
    0x2D, 0x34, 0x34, 0x38, 0x30, 0x38, 0x38, 0x30, 0x9C, 0x08, 0x1E, 0x00, 0x98,
    0xC6, 0x13, 0x90, 0x41, 0x06, 0x5E, 0x96, 0xA9, 0x6B, 0x00, 0x4B,
};

TEST(V7Record, WorkedRecordFromTheRawLine)
{
    std::vector<NodelistSystem> systems;
    std::vector<std::string> warnings;
    ReadRawNodelist(
        {"Zone,2,Eur_(122),B,Jane_Example,32-3-4480880,33600,V34,VFC,ICM,XX,IEM,ITX,IBN,TXH"},
        systems, warnings);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(EncodeV7Record(systems[0].record), kWorkedRecord);
    EXPECT_EQ(systems[0].sysopKey, "Example, Jane");
}

TEST(V7Record, WorkedRecordDecodes)
{
    V7Record record;
    ASSERT_TRUE(DecodeV7Record(kWorkedRecord, record));
    EXPECT_EQ(record.zone, 2);
    EXPECT_EQ(record.net, 2);
    EXPECT_EQ(record.node, 0);
    EXPECT_EQ(record.nodeFlags, kV7FlagZone);
    EXPECT_EQ(record.baudRate, 112);
    EXPECT_EQ(record.phone, "32-3-4480880");
    EXPECT_EQ(record.password, "");
    EXPECT_EQ(record.systemName, "EUR  122 ");
    EXPECT_EQ(record.sysopName, "JANE EXAMPLE");
    EXPECT_EQ(record.location, "B");
    EXPECT_EQ(
        DecodeV7RecordHeader(std::span(kWorkedRecord).first<kV7RecordHeaderSize>()).RecordSize(),
        50u);
    EXPECT_EQ(EncodeV7Record(record), kWorkedRecord);
}

TEST(V7Record, RejectsRecordsShorterThanTheyClaim)
{
    struct Case {
        const char* what;
        std::size_t keep;        // bytes of the worked record handed over
        std::size_t patchOffset; // a header byte to change, or 0
        std::uint8_t patchValue;
    };
    const Case cases[] = {
        {"header cut", 21, 0, 0},
        {"phone cut", 30, 0, 0},
        {"packed text cut", 49, 0, 0},
        {"names longer than the packed text", 50, 19, 30},
        {"packed length past the end", 50, 20, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes(kWorkedRecord.begin(), kWorkedRecord.begin() + c.keep);
        if (c.patchOffset != 0)
            bytes[c.patchOffset] = c.patchValue;
        V7Record record;
        EXPECT_FALSE(DecodeV7Record(bytes, record));
    }
}

TEST(V7Record, LongTextsAreCutToWhatTheRecordHolds)
{
    V7Record record;
    record.systemName = std::string(300, 'S');
    record.sysopName = std::string(200, 'P');
    record.location = std::string(100, 'L');
    record.phone = std::string(300, '1');
    V7Record back;
    ASSERT_TRUE(DecodeV7Record(EncodeV7Record(record), back));
    EXPECT_EQ(back.phone, std::string(255, '1'));
    EXPECT_EQ(back.sysopName, std::string(200, 'P'));
    EXPECT_EQ(back.systemName, std::string(kV7MaxPackedChars - 200, 'S'));
    EXPECT_EQ(back.location, "");
}
