#include <functional>

#include <gtest/gtest.h>

#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/v7_index.h"
#include "nodelist_fixture.h"
#include "platform/little_endian.h"
#include "scratch_dir.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// The compiled files of a list big enough for several index levels, to be spoilt by each case.
struct Files {
    Bytes nodeIndex;
    Bytes sysopIndex;
    Bytes data;
};

std::int32_t RootOf(const Bytes& index) { return ReadI32(index, 2); }

std::size_t BlockStart(std::int32_t number)
{
    return static_cast<std::size_t>(number) * kV7BlockSize;
}

// Byte offset of field offset within entry of a block.
std::size_t EntryField(const Bytes& index, std::int32_t number, std::size_t entry,
                       std::size_t offset)
{
    const bool leaf = ReadI32(index, BlockStart(number)) == kV7LeafMarker;
    return BlockStart(number) + kV7NodeHeaderSize +
           entry * (leaf ? kV7LeafEntrySize : kV7IndexEntrySize) + offset;
}

void SetEveryDataOffsetOfLeaf(Bytes& index, std::int32_t number, std::int32_t value)
{
    const std::uint16_t count = ReadU16(index, BlockStart(number) + 12);
    for (std::size_t entry = 0; entry < count; ++entry)
        WriteI32(index, EntryField(index, number, entry, 4), value);
}

std::int32_t LastLeafOf(const Bytes& index) { return ReadI32(index, 14); }

struct Case {
    const char* what;
    std::function<void(Files&)> spoil;
    SearchMode mode;
    const char* key;
    SearchResult want;
};
} // namespace

TEST(DamagedNodelist, EveryDamageGivesAFailureNeverACrashOrAnEndlessWalk)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("list"), SyntheticNodelist(40, 150));
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    ASSERT_EQ(CompileNodelistFiles({dir.File("list")}, dir.Path(), warnings, compiled),
              CompileResult::Ok);
    const Files sound{compiled.nodeIndex, compiled.sysopIndex, compiled.nodeData};

    const SearchMode byAddress = SearchMode::ByAddress;
    const SearchMode byName = SearchMode::BySysopName;
    const SearchResult indexDamaged = SearchResult::IndexDamaged;
    const SearchResult dataDamaged = SearchResult::DataDamaged;
    const Case cases[] = {
        {"index cut to one and a half blocks", [](Files& f) { f.nodeIndex.resize(700); }, byAddress,
         "1:1/1", indexDamaged},
        {"index cut inside the root",
         [](Files& f) { f.nodeIndex.resize(f.nodeIndex.size() - 100); }, byAddress, "1:1/1",
         indexDamaged},
        {"index of the control block only", [](Files& f) { f.nodeIndex.resize(kV7BlockSize); },
         byAddress, "1:1/1", indexDamaged},
        {"index of zeros", [](Files& f) { std::fill(f.nodeIndex.begin(), f.nodeIndex.end(), 0); },
         byAddress, "1:1/1", indexDamaged},
        {"block size 1024", [](Files& f) { WriteU16(f.nodeIndex, 0, 1024); }, byAddress, "1:1/1",
         indexDamaged},
        {"root 0", [](Files& f) { WriteI32(f.nodeIndex, 2, 0); }, byAddress, "1:1/1", indexDamaged},
        {"root negative", [](Files& f) { WriteI32(f.nodeIndex, 2, -5); }, byAddress, "1:1/1",
         indexDamaged},
        {"root past the end", [](Files& f) { WriteI32(f.nodeIndex, 2, 100000); }, byAddress,
         "1:1/1", indexDamaged},
        {"negative entry count",
         [](Files& f) { WriteU16(f.nodeIndex, BlockStart(RootOf(f.nodeIndex)) + 12, 0x8000); },
         byAddress, "1:1/1", indexDamaged},
        {"entry count past the block",
         [](Files& f) { WriteU16(f.nodeIndex, BlockStart(RootOf(f.nodeIndex)) + 12, 100); },
         byAddress, "1:1/1", indexDamaged},
        {"key offset past the block",
         [](Files& f) {
             WriteU16(f.nodeIndex, EntryField(f.nodeIndex, RootOf(f.nodeIndex), 0, 0), 510);
         },
         byAddress, "1:1/1", indexDamaged},
        {"key length past the block",
         [](Files& f) {
             WriteU16(f.nodeIndex, EntryField(f.nodeIndex, RootOf(f.nodeIndex), 0, 2), 600);
         },
         byAddress, "1:1/1", indexDamaged},
        {"address key of five bytes",
         [](Files& f) { WriteU16(f.nodeIndex, EntryField(f.nodeIndex, 1, 1, 2), 5); }, byAddress,
         "1:1/1", indexDamaged},
        {"child link loops to the root",
         [](Files& f) {
             WriteI32(f.nodeIndex, BlockStart(RootOf(f.nodeIndex)), RootOf(f.nodeIndex));
         },
         byAddress, "0:0/0", indexDamaged},
        {"child link to the control block",
         [](Files& f) { WriteI32(f.nodeIndex, BlockStart(RootOf(f.nodeIndex)), 0); }, byAddress,
         "0:0/0", indexDamaged},
        {"leaf links loop back to the first leaf",
         [](Files& f) { WriteI32(f.sysopIndex, BlockStart(LastLeafOf(f.sysopIndex)) + 8, 1); },
         byName, "", indexDamaged},
        {"leaf links to itself",
         [](Files& f) {
             WriteI32(f.sysopIndex, BlockStart(LastLeafOf(f.sysopIndex)) + 8,
                      LastLeafOf(f.sysopIndex));
         },
         byName, "", indexDamaged},
        {"leaf links to an index block",
         [](Files& f) { WriteI32(f.sysopIndex, BlockStart(1) + 8, RootOf(f.sysopIndex)); }, byName,
         "", indexDamaged},
        {"leaf links past the end",
         [](Files& f) { WriteI32(f.sysopIndex, BlockStart(1) + 8, 1 << 30); }, byName, "",
         indexDamaged},
        {"record offset past the data",
         [](Files& f) { SetEveryDataOffsetOfLeaf(f.nodeIndex, 1, 1 << 30); }, byAddress, "1:1/1",
         dataDamaged},
        {"record offset negative", [](Files& f) { SetEveryDataOffsetOfLeaf(f.nodeIndex, 1, -22); },
         byAddress, "1:1/1", dataDamaged},
        {"record offset at the last byte",
         [](Files& f) {
             SetEveryDataOffsetOfLeaf(f.nodeIndex, 1, static_cast<std::int32_t>(f.data.size() - 1));
         },
         byAddress, "1:1/1", dataDamaged},
        {"empty data file", [](Files& f) { f.data.clear(); }, byAddress, "1:1/1", dataDamaged},
        {"data cut short", [](Files& f) { f.data.resize(f.data.size() / 2); }, byAddress,
         "1:40/150", dataDamaged},
        {"record names longer than its text",
         [](Files& f) {
             SetEveryDataOffsetOfLeaf(f.nodeIndex, 1, 0);
             std::fill_n(f.data.begin() + 17, 3, 0xff);
         },
         byAddress, "1:1/1", dataDamaged},
        // Not damage: some compilers leave an index block without entries; its first child leads
        // on.
        {"index block without entries",
         [](Files& f) { WriteU16(f.nodeIndex, BlockStart(RootOf(f.nodeIndex)) + 12, 0); },
         byAddress, "1:1/1", SearchResult::Found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = sound;
        c.spoil(files);
        WriteWholeFile(dir.File("Nodex.Ndx"),
                       std::string(files.nodeIndex.begin(), files.nodeIndex.end()));
        WriteWholeFile(dir.File("Sysop.Ndx"),
                       std::string(files.sysopIndex.begin(), files.sysopIndex.end()));
        WriteWholeFile(dir.File("Nodex.Dat"), std::string(files.data.begin(), files.data.end()));
        const LookUpResult got = LookUp(FindNodelistFiles(dir.Path()), c.key, c.mode);
        if (c.want == SearchResult::Found) {
            EXPECT_EQ(got.entries.size(), 1u);
        } else {
            EXPECT_EQ(got.end, c.want);
        }
    }
}
