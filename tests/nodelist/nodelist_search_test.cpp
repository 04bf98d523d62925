#include <cstdio>

#include <gtest/gtest.h>

#include "nodelist/nodelist_search.h"
#include "nodelist_fixture.h"
#include "scratch_dir.h"

namespace {
class NodelistSearchTest : public testing::Test {
protected:
    ScratchDir dir;
    NodelistPaths paths = CompileFixture(
        dir.Path(), {FixturePath("fixture.nodelist"), FixturePath("fixture.pointlist")});
};

NodelistEntry Entry(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point,
                    const char* sysop, const char* system, const char* location, const char* phone,
                    std::int32_t baud, const char* markers)
{
    const std::string flags = markers;
    NodelistEntry entry{zone, net, node, point, sysop, system, phone, location, baud};
    entry.zoneCoordinator = flags.find('Z') != std::string::npos;
    entry.regionCoordinator = flags.find('R') != std::string::npos;
    entry.host = flags.find('N') != std::string::npos;
    entry.hub = flags.find('H') != std::string::npos;
    entry.continuousMail = flags.find('C') != std::string::npos;
    return entry;
}
} // namespace

TEST_F(NodelistSearchTest, FindsEachKindOfLineByAddress)
{
    const NodelistEntry cases[] = {
        Entry(1, 1, 0, 0, "Zoe Coordinator", "North America", "Somewhere Usa", "1-555-555-0100",
              9600, "ZC"),
        Entry(1, 10, 0, 0, "Rita Region", "Western Region", "Oakland Ca", "1-555-555-0110", 2400,
              "R"),
        Entry(1, 100, 0, 0, "Harry Host", "Bay Net", "Oakland Ca", "1-555-555-0120", 14400, "NC"),
        Entry(1, 100, 10, 0, "Hugo Hub", "Bay Hub", "Oakland Ca", "1-555-555-0130", 33600, "HC"),
        Entry(1, 100, 11, 0, "Jane Example", "Alpha Bbs", "Berkeley Ca", "1-555-555-0111", 28800,
              ""),
        // Unpublished and held systems cannot be dialled: no phone, no CM.
        Entry(1, 100, 12, 0, "Anna Van Der Example", "Private Place", "Albany Ca", "", 9600, ""),
        Entry(1, 100, 13, 0, "Bob Holder", "Held Up", "Emeryville Ca", "", 9600, ""),
        Entry(1, 100, 15, 0, "Jane Example", "Beta Bbs", "Berkeley Ca", "1-555-555-0115", 1200, ""),
        Entry(1, 100, 15, 1, "Pat Point", "Beta Point", "Berkeley Ca", "1-555-555-0116", 9600, ""),
        // The later of two lines with one address wins.
        Entry(1, 100, 16, 0, "New Owner", "New Line", "Berkeley Ca", "1-555-555-0118", 19200, "C"),
        // 115200 bps does not fit the byte; it is kept as the highest value.
        Entry(1, 100, 17, 0, "Sysop", "Solo", "Berkeley Ca", "000-1-2-3", 76500, ""),
        Entry(2, 2, 0, 0, "Eve Europe", "Europe", "Somewhere Europe", "32-3-4480880", 33600, "Z"),
        Entry(2, 280, 1, 0, "Jane Example", "Dutch Bbs", "Amsterdam", "31-20-5550281", 9600, "C"),
        Entry(1, 100, 11, 1, "Paula Points", "Alpha Point One", "Berkeley Ca", "", 9600, ""),
        Entry(1, 100, 11, 2, "Peter Points", "Alpha Point Two", "Berkeley Ca", "1-555-555-1112",
              9600, "C"),
    };
    for (const NodelistEntry& want : cases) {
        SCOPED_TRACE(AddressOf(want));
        const LookUpResult got = LookUp(paths, AddressOf(want), SearchMode::ByAddress);
        ASSERT_EQ(got.entries.size(), 1u);
        EXPECT_EQ(got.entries[0], want);
        EXPECT_EQ(got.end, SearchResult::NoMatch);
    }
}

TEST_F(NodelistSearchTest, MissingAddressesGiveNoMatch)
{
    const char* cases[] = {
        "1:100/14.0", // Down: never compiled
        "1:100/99.1", // a point whose boss is not listed
        "1:100/11.3", // a point the pointlist does not hold
        "1:100/18.0", // past the last node of the net
        "0:0/0.0",    // before the first key
        "9:9/9.9",    // after the last key
        "1:100/11.x", // not an address at all
        "",
    };
    for (const char* key : cases) {
        SCOPED_TRACE(key);
        const LookUpResult got = LookUp(paths, key, SearchMode::ByAddress);
        EXPECT_TRUE(got.entries.empty());
        EXPECT_EQ(got.end, SearchResult::NoMatch);
    }
}

TEST_F(NodelistSearchTest, AddressWithoutPointIsPointZero)
{
    const LookUpResult got = LookUp(paths, "2:280/1", SearchMode::ByAddress);
    ASSERT_EQ(got.entries.size(), 1u);
    EXPECT_EQ(got.entries[0].sysop, "Jane Example");
}

TEST_F(NodelistSearchTest, FindsSysopsByLeadingPartOfTheirName)
{
    struct Case {
        const char* typed;
        std::vector<std::string> addresses; // in index order: name without case, then address
    };
    const Case cases[] = {
        {"Example", {"1:100/12.0", "1:100/11.0", "1:100/15.0", "2:280/1.0", "1:200/1.0"}},
        {"exam", {"1:100/12.0", "1:100/11.0", "1:100/15.0", "2:280/1.0", "1:200/1.0"}},
        {"Jane Example", {"1:100/11.0", "1:100/15.0", "2:280/1.0"}},
        {"  JANE   EXAMPLE ", {"1:100/11.0", "1:100/15.0", "2:280/1.0"}},
        {"Example, Jane", {"1:100/11.0", "1:100/15.0", "2:280/1.0"}},
        {"Anna van der Example", {"1:100/12.0"}},
        {"jane examplesson", {"1:200/1.0"}},
        {"Sysop", {"1:100/17.0"}},
        {"Points", {"1:100/11.1", "1:100/11.2"}},
        {"Pat Point", {"1:100/15.1"}},
        {"Old Owner", {}},   // replaced by a later line
        {"Olaf Orphan", {}}, // a point without its boss
        {"Zzz", {}},
        {"Dan Down", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const LookUpResult got = LookUp(paths, c.typed, SearchMode::BySysopName);
        std::vector<std::string> addresses;
        for (const NodelistEntry& entry : got.entries)
            addresses.push_back(AddressOf(entry));
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(got.end, SearchResult::NoMatch);
    }
}

TEST_F(NodelistSearchTest, NameSearchDeliversTheWholeRecord)
{
    const LookUpResult got = LookUp(paths, "Hugo Hub", SearchMode::BySysopName);
    ASSERT_EQ(got.entries.size(), 1u);
    EXPECT_EQ(got.entries[0], Entry(1, 100, 10, 0, "Hugo Hub", "Bay Hub", "Oakland Ca",
                                    "1-555-555-0130", 33600, "HC"));
}

TEST_F(NodelistSearchTest, EmptyNameListsEverySystem)
{
    EXPECT_EQ(LookUp(paths, "", SearchMode::BySysopName).entries.size(), 18u);
}

TEST_F(NodelistSearchTest, UnusableFilesAndBadModeFailTheOpenAndEveryFetch)
{
    struct Case {
        const char* what;
        std::string index;
        std::string data;
        int mode;
        SearchResult want;
    };
    const Case cases[] = {
        {"no index", dir.File("nothing.ndx"), paths.nodeDataPath, 1, SearchResult::IndexUnreadable},
        {"no data", paths.nodeIndexPath, dir.File("nothing.dat"), 1, SearchResult::DataUnreadable},
        {"empty index", dir.File("empty.ndx"), paths.nodeDataPath, 1, SearchResult::IndexDamaged},
        {"unknown mode", paths.nodeIndexPath, paths.nodeDataPath, 2, SearchResult::InvalidMode},
    };
    WriteWholeFile(dir.File("empty.ndx"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodelistSearch search;
        EXPECT_EQ(OpenNodelistSearch(search, "1:1/0.0", c.index, c.data, SearchMode(c.mode)),
                  c.want);
        NodelistEntry entry;
        entry.sysop = "untouched";
        EXPECT_EQ(NodelistSearchNext(search, entry), c.want);
        EXPECT_EQ(NodelistSearchNext(search, entry), c.want);
        EXPECT_EQ(entry.sysop, "untouched");
        CloseNodelistSearch(search);
    }
}

TEST_F(NodelistSearchTest, FetchAfterCloseFails)
{
    NodelistSearch search;
    ASSERT_EQ(OpenNodelistSearch(search, "1:1/0.0", paths.nodeIndexPath, paths.nodeDataPath,
                                 SearchMode::ByAddress),
              SearchResult::Found);
    CloseNodelistSearch(search);
    NodelistEntry entry;
    EXPECT_EQ(NodelistSearchNext(search, entry), SearchResult::IndexUnreadable);
}

TEST_F(NodelistSearchTest, FileNamesAreMatchedWithoutRegardToCase)
{
    ASSERT_EQ(std::rename(paths.nodeDataPath.c_str(), dir.File("NODEX.DAT").c_str()), 0);
    ASSERT_EQ(std::rename(paths.nodeIndexPath.c_str(), dir.File("nodex.ndx").c_str()), 0);
    const NodelistPaths found = FindNodelistFiles(dir.Path() + "/");
    EXPECT_EQ(found.nodeDataPath, dir.File("NODEX.DAT"));
    EXPECT_EQ(found.nodeIndexPath, dir.File("nodex.ndx"));
    EXPECT_EQ(found.sysopIndexPath, dir.File("Sysop.Ndx"));
    EXPECT_EQ(LookUp(found, "2:280/1.0", SearchMode::ByAddress).entries.size(), 1u);
    // A missing file keeps its usual name, so that opening it fails plainly.
    EXPECT_EQ(FindNodelistFiles(dir.File("none")).nodeDataPath, dir.File("none/Nodex.Dat"));
}

TEST(SysopSearchKey, TurnsTypedNamesIntoIndexKeys)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Jane Example", "Example, Jane"},
        {"Anna van der Example", "Example, Anna van der"},
        {"Example", "Example"},
        {"Example, Jane", "Example, Jane"},
        {"  Jane  Example  ", "Example, Jane"},
        {"", ""},
    };
    for (const auto& [typed, key] : cases)
        EXPECT_EQ(SysopSearchKey(typed), key) << typed;
}
