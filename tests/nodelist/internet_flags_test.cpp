#include <gtest/gtest.h>

#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/flags_file.h"
#include "nodelist/internet_flags.h"
#include "nodelist_fixture.h"
#include "scratch_dir.h"

namespace {
using Source = BinkpHostSource;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
} // namespace

TEST(InternetFlags, BinkpHostFollowsTheListedOrder)
{
    const NetAddress node{2, 5020, 100, 0};
    struct Case {
        const char* systemName;
        const char* flags;
        std::optional<BinkpHost> want;
    };
    const Case cases[] = {
        {"Some_BBS", "CM,MO", std::nullopt},
        {"Some_BBS", "CM,IBNX,INA:host.example", std::nullopt},
        {"Some_BBS", "IBN:bbs.example.org", BinkpHost{"bbs.example.org", 24554, Source::IbnFlag}},
        {"Some_BBS", "IBN:bbs.example.org:24555",
         BinkpHost{"bbs.example.org", 24555, Source::IbnFlag}},
        {"Some_BBS", "ibn:192.0.2.7:60177", BinkpHost{"192.0.2.7", 60177, Source::IbnFlag}},
        {"Some_BBS", "IBN:[2001:db8::7]:24556", BinkpHost{"2001:db8::7", 24556, Source::IbnFlag}},
        {"Some_BBS", "INA:ina.example.org,IBN:24556",
         BinkpHost{"ina.example.org", 24556, Source::InaFlag}},
        {"Some_BBS", "CM,INA:ina.example.org,INA:second.example,IBN",
         BinkpHost{"ina.example.org", 24554, Source::InaFlag}},
        {"Some_BBS", "IBN:host.example,INA:ina.example.org",
         BinkpHost{"host.example", 24554, Source::IbnFlag}},
        {"bbs.example.net", "IBN", BinkpHost{"bbs.example.net", 24554, Source::SystemName}},
        {"bbs.example.net", "IBN:24557", BinkpHost{"bbs.example.net", 24557, Source::SystemName}},
        {"St_Louis", "IBN", BinkpHost{"f100.n5020.z2.binkp.net", 24554, Source::Dns}},
        {"Joe's.BBS", "IBN", BinkpHost{"f100.n5020.z2.binkp.net", 24554, Source::Dns}},
        {"Some_BBS", "IBN:bad:port", BinkpHost{"bad", 24554, Source::IbnFlag}},
        {"Some_BBS", "INA:,IBN", BinkpHost{"f100.n5020.z2.binkp.net", 24554, Source::Dns}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.systemName) + " " + c.flags);
        EXPECT_EQ(BinkpHostOf(node, c.systemName, c.flags), c.want);
    }
    EXPECT_EQ(BinkpHostOf({2, 5020, 100, 7}, "", "IBN")->host, "p7.f100.n5020.z2.binkp.net");
}

TEST(InternetFlags, HostNamesAndDialablePhones)
{
    for (const char* name : {"bbs.example.org", "a-b.c9", "127.0.0.1", "X.Y"})
        EXPECT_TRUE(IsHostName(name)) << name;
    for (const char* name :
         {"", "localhost", "St_Louis", "-a.b", "a-.b", "a..b", ".a.b", "a.b.", "Joe's.BBS"})
        EXPECT_FALSE(IsHostName(name)) << name;
    EXPECT_FALSE(IsHostName(std::string(64, 'a') + ".org"));
    EXPECT_TRUE(IsDialablePhone("49-555-1234"));
    EXPECT_FALSE(IsDialablePhone(""));
    EXPECT_FALSE(IsDialablePhone("000-192-0-2-7"));
}

TEST(FlagsFile, RoundTripsAndRefusesDamage)
{
    const std::vector<FlagsRecord> records = {
        {{1, 100, 0, 0}, "Bay_Net", "CM,IBN"},
        {{1, 100, 10, 0}, "", ""},
        {{1, 100, 10, 3}, std::string(255, 'n'), std::string(70000, 'f')},
    };
    const std::vector<std::uint8_t> file = EncodeFlagsFile(records);
    std::vector<FlagsRecord> decoded;
    ASSERT_EQ(DecodeFlagsFile(file, decoded), FlagsFileResult::Ok);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0], records[0]);
    EXPECT_EQ(decoded[1], records[1]);
    EXPECT_EQ(decoded[2].flags.size(), 65535u); // cut to what its length field holds

    std::vector<std::uint8_t> newer = file;
    newer[kFlagsFileMagic.size()] = 2;
    std::vector<std::uint8_t> hugeCount = file;
    hugeCount[kFlagsFileMagic.size() + 5] = 0xff;
    std::vector<std::uint8_t> longer = file;
    longer.push_back(0);
    const std::vector<std::uint8_t> unordered =
        EncodeFlagsFile({records[1], records[0], records[2]});
    const std::vector<std::uint8_t> twins = EncodeFlagsFile({records[0], records[0]});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        FlagsFileResult want;
    };
    const Case cases[] = {
        {"empty", {}, FlagsFileResult::Damaged},
        {"other magic", Bytes("TWNLFLAX\x01\0\0\0\0\0"), FlagsFileResult::Damaged},
        {"no records", EncodeFlagsFile({}), FlagsFileResult::Ok},
        {"other version", newer, FlagsFileResult::OtherVersion},
        {"cut short", {file.begin(), file.end() - 1}, FlagsFileResult::Damaged},
        {"cut in a name", {file.begin(), file.begin() + 30}, FlagsFileResult::Damaged},
        {"count beyond the bytes", hugeCount, FlagsFileResult::Damaged},
        {"bytes left over", longer, FlagsFileResult::Damaged},
        {"out of order", unordered, FlagsFileResult::Damaged},
        {"an address twice", twins, FlagsFileResult::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeFlagsFile(c.bytes, decoded), c.want);
        if (c.want != FlagsFileResult::Ok) {
            EXPECT_TRUE(decoded.empty());
        }
    }
}

TEST(FlagsFile, CompilerKeepsTheFlagsOfEveryIndexedSystem)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("list"),
                   ";A list\r\n"
                   "Zone,2,Europe,Here,Zed,-Unpublished-,300,CM,IBN:zone.example.org\r\n"
                   "Host,5020,Net,Here,Hal,7-495-555-0100,300,CM,INA:f100.n5020.z2.binkp.net\r\n"
                   ",100,f100.example.net,There,Ann,-Unpublished-,300,IBN\r\n"
                   ",100,Second_Twin,There,Bea,-Unpublished-,300,IBN:twin.example:1\r\n"
                   "Point,1,Pointy,There,Dee,-Unpublished-,300\r\n"
                   "Down,101,Gone,There,Cid,-Unpublished-,300,IBN\r\n");
    const NodelistPaths paths = CompileFixture(dir.Path(), {dir.File("list")});
    EXPECT_EQ(paths.nodeFlagsPath, dir.File("Nodex.Flg"));
    FlagsRecord record;
    ASSERT_EQ(FindFlagsRecord(paths.nodeFlagsPath, {2, 5020, 0, 0}, record), FlagsLookup::Found);
    EXPECT_EQ(record, (FlagsRecord{{2, 5020, 0, 0}, "Net", "CM,INA:f100.n5020.z2.binkp.net"}));
    // Of two systems with one address the indexes keep the last, and so does the flags file.
    ASSERT_EQ(FindFlagsRecord(paths.nodeFlagsPath, {2, 5020, 100, 0}, record), FlagsLookup::Found);
    EXPECT_EQ(record.flags, "IBN:twin.example:1");
    ASSERT_EQ(FindFlagsRecord(paths.nodeFlagsPath, {2, 5020, 100, 1}, record), FlagsLookup::Found);
    EXPECT_EQ(record.flags, "");
    EXPECT_EQ(FindFlagsRecord(paths.nodeFlagsPath, {2, 5020, 101, 0}, record),
              FlagsLookup::NotListed);
    EXPECT_EQ(FindFlagsRecord(dir.File("none.flg"), {2, 5020, 0, 0}, record),
              FlagsLookup::Unusable);
}
