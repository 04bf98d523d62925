#include <ostream>

#include <gtest/gtest.h>

#include "address/binkp_domain_name.h"
#include "address/net_address.h"
#include "core/record_list.h"

void PrintTo(const NetAddress& a, std::ostream* out) { *out << FormatNetAddress(a); }

TEST(NetAddress, ParsesLikeTheFormattedInputConversion)
{
    struct Case {
        const char* text;
        bool ok;
        NetAddress want;
    };
    const Case cases[] = {
        {"2:280/1.5", true, {2, 280, 1, 5}},
        {"2:280/1.0 and more words", true, {2, 280, 1, 0}},
        {"2:280/1", false, {2, 280, 1, 0}}, // the point must be written
        {"2:280", false, {2, 280, 0, 0}},
        {"", false, {0, 0, 0, 0}},
        {"garbage", false, {0, 0, 0, 0}},
        {"2:70000/1.0", true, {2, 4464, 1, 0}},  // each number keeps its low 16 bits
        {" 2: 280/ 1. 5", true, {2, 280, 1, 5}}, // blanks before a number are skipped
        {"2 :280/1.5", false, {2, 0, 0, 0}},     // but a separator must follow directly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetAddress got{9, 9, 9, 9};
        EXPECT_EQ(ParseNetAddress(c.text, got), c.ok);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(IsValidNetAddress(c.text), c.ok);
    }
}

TEST(NetAddress, FormatsWithThePointAlwaysWritten)
{
    EXPECT_EQ(FormatNetAddress({2, 280, 1, 0}), "2:280/1.0");
    std::string longest = FormatNetAddress({65535, 65535, 65535, 65535});
    EXPECT_EQ(longest.size(), 23u);
    EXPECT_TRUE(SameNetAddress({2, 280, 1, 5}, {2, 280, 1, 5}));
    EXPECT_FALSE(SameNetAddress({2, 280, 1, 5}, {2, 280, 1, 0}));
    EXPECT_FALSE(SameText("Boss", "boss"));
    EXPECT_FALSE(SameText("2:280/1.0", "2:280/1"));
}

TEST(NetAddress, NormalisesWhatARemotePresents)
{
    struct Case {
        const char* presented;
        const char* want;
    };
    const Case cases[] = {
        {"2:280/1@fidonet", "2:280/1.0"},  {"2:280/1.5@fidonet", "2:280/1.5"},
        {"2:280/1", "2:280/1.0"},          {"2:280/1.5", "2:280/1.5"},
        {"2:280/1@fido.net", "2:280/1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseRemoteAddress(c.presented), c.want) << c.presented;
}

TEST(NetAddress, BuildsTheBinkpDomainName)
{
    struct Case {
        NetAddress address;
        const char* want;
    };
    const Case cases[] = {
        {{2, 5020, 100, 0}, "f100.n5020.z2.binkp.net"},
        {{2, 280, 1, 17}, "p17.f1.n280.z2.binkp.net"},
        {{1, 0, 0, 0}, "f0.n0.z1.binkp.net"},
        {{65535, 65535, 65535, 65535}, "p65535.f65535.n65535.z65535.binkp.net"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinkpDomainName(c.address), c.want) << FormatNetAddress(c.address);
}

TEST(RecordList, KeepsOrderAndStableAddressesAcrossRemoval)
{
    struct Item {
        int value;
    };
    RecordList<Item> list;
    EXPECT_EQ(list.First(), nullptr);
    Item scratch{1};
    Item* first = list.Add(scratch);
    scratch.value = 2; // the caller's buffer may be reused at once
    Item* second = list.Add(scratch);
    list.Add(Item{3});
    second->value = 20; // changed in place
    EXPECT_EQ(list.Count(), 3);

    list.Delete(first);
    std::vector<int> seen;
    for (Item* item = list.First(); item != nullptr; item = list.Next(item))
        seen.push_back(item->value);
    EXPECT_EQ(seen, (std::vector<int>{20, 3}));
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
}
