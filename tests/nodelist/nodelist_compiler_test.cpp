#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/compiler/nodelist_text.h"
#include "nodelist/v7_index.h"
#include "nodelist_fixture.h"
#include "scratch_dir.h"

static V7Block BlockOf(const std::vector<std::uint8_t>& file, std::int32_t number)
{
    V7Block block{};
    std::copy_n(file.begin() + number * static_cast<std::ptrdiff_t>(kV7BlockSize), kV7BlockSize,
                block.begin());
    return block;
}

// Walks every block of an index file and checks the shape that every reader relies on.
static void ExpectSoundTree(const std::vector<std::uint8_t>& file)
{
    ASSERT_GE(file.size(), 2 * kV7BlockSize);
    const V7ControlBlock control = DecodeV7ControlBlock(BlockOf(file, 0));
    EXPECT_EQ(control.blockSize, kV7BlockSize);
    EXPECT_EQ(control.root, control.highBlock);
    EXPECT_EQ(file.size(), kV7BlockSize * static_cast<std::size_t>(control.highBlock + 1));
    EXPECT_EQ(control.lowLeaf, 1);
    std::uint16_t parity = 0;
    for (std::size_t offset = 0; offset < 24; offset += 2)
        parity ^= static_cast<std::uint16_t>(file[offset] | file[offset + 1] << 8);
    EXPECT_EQ(parity, file[24] | file[25] << 8);

    for (std::int32_t number = 1; number <= control.highBlock; ++number) {
        V7NodeBlock block;
        ASSERT_TRUE(DecodeV7NodeBlock(BlockOf(file, number), block)) << number;
        EXPECT_EQ(block.IsLeaf(), number <= control.highLeaf) << number;
        if (!block.IsLeaf()) {
            EXPECT_FALSE(block.entries.empty()) << "index block " << number << " has no entries";
        }
    }
    // The leaf chain holds every key once, in order, linked both ways.
    std::int32_t previous = 0;
    std::int32_t number = control.lowLeaf;
    std::int32_t leaves = 0;
    while (number != 0 && leaves <= control.highLeaf) {
        V7NodeBlock block;
        ASSERT_TRUE(DecodeV7NodeBlock(BlockOf(file, number), block));
        EXPECT_EQ(block.backLink, previous);
        previous = number;
        number = block.forwardLink;
        ++leaves;
    }
    EXPECT_EQ(previous, control.highLeaf);
    EXPECT_EQ(leaves, control.highLeaf);
}

TEST(NodelistCompiler, LargeListBuildsSoundTreesOfSeveralLevels)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("synthetic"), SyntheticNodelist(40, 150));
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    ASSERT_EQ(CompileNodelistFiles({dir.File("synthetic")}, dir.Path(), warnings, compiled),
              CompileResult::Ok);
    EXPECT_EQ(compiled.records, 1u + 40 * 151);
    ExpectSoundTree(compiled.nodeIndex);
    ExpectSoundTree(compiled.sysopIndex);
    EXPECT_GE(DecodeV7ControlBlock(BlockOf(compiled.nodeIndex, 0)).levels, 3);
    EXPECT_GE(DecodeV7ControlBlock(BlockOf(compiled.sysopIndex, 0)).levels, 3);
}

TEST(NodelistCompiler, EverySystemOfALargeListIsFound)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("synthetic"), SyntheticNodelist(40, 150));
    const NodelistPaths paths = CompileFixture(dir.Path(), {dir.File("synthetic")});
    std::string content;
    ASSERT_TRUE(ReadFileContent(paths.nodeIndexPath, content));
    const std::vector<std::uint8_t> index(content.begin(), content.end());
    const std::size_t levels = DecodeV7ControlBlock(BlockOf(index, 0)).levels;

    std::size_t common = 0;
    for (int net = 1; net <= 40; ++net) {
        for (int node = 1; node <= 150; ++node) {
            const std::string address = "1:" + std::to_string(net) + "/" + std::to_string(node);
            SCOPED_TRACE(address);
            const std::string phone = "1-555-" + std::to_string(net) + "-" + std::to_string(node);
            NodelistSearch search;
            NodelistEntry entry;
            ASSERT_EQ(OpenNodelistSearch(search, address, paths.nodeIndexPath, paths.nodeDataPath,
                                         SearchMode::ByAddress),
                      SearchResult::Found);
            ASSERT_EQ(NodelistSearchNext(search, entry), SearchResult::Found);
            EXPECT_EQ(entry.phone, phone);
            EXPECT_LE(search.BlockReads(), levels + 1);

            const std::string last = node % 3 == 0 ? "Common" : "Last" + std::to_string(net);
            const LookUpResult byName =
                LookUp(paths, "First" + std::to_string(node) + " " + last, SearchMode::BySysopName);
            const bool found =
                std::any_of(byName.entries.begin(), byName.entries.end(),
                            [&](const NodelistEntry& e) { return e.phone == phone; });
            EXPECT_TRUE(found);
            common += node % 3 == 0 ? 1 : 0;
        }
    }
    // One name over many leaves: all of it, in address order within each full name.
    const LookUpResult all = LookUp(paths, "Common", SearchMode::BySysopName);
    EXPECT_EQ(all.entries.size(), common);
    EXPECT_EQ(all.end, SearchResult::NoMatch);
    EXPECT_EQ(LookUp(paths, "1:41/1", SearchMode::ByAddress).end, SearchResult::NoMatch);
    EXPECT_EQ(LookUp(paths, "1:40/151", SearchMode::ByAddress).entries.size(), 0u);
}

TEST(NodelistCompiler, LineEndsAndEndOfFileMarkDoNotMatter)
{
    ScratchDir dir;
    const std::string original = ReadWholeFile(FixturePath("fixture.nodelist"));
    std::string crlf;
    for (char c : original)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::pair<const char*, std::string> variants[] = {
        {"LF", original},
        {"CR LF", crlf},
        {"CR LF and ^Z", crlf + "\x1a"},
        {"LF and ^Z and rubbish", original + "\x1a" + "Host,9,X,Y,Z,1,1\r\n"},
    };
    std::vector<std::uint8_t> first;
    for (const auto& [what, text] : variants) {
        SCOPED_TRACE(what);
        WriteWholeFile(dir.File("list"), text);
        std::vector<std::string> warnings;
        CompiledNodelist compiled;
        ASSERT_EQ(CompileNodelistFiles({dir.File("list")}, dir.Path(), warnings, compiled),
                  CompileResult::Ok);
        EXPECT_TRUE(warnings.empty());
        if (first.empty())
            first = compiled.nodeData;
        EXPECT_EQ(compiled.nodeData, first);
    }
}

TEST(NodelistCompiler, WarnsAboutAWrongHeaderCrcAndUnreadableLines)
{
    ScratchDir dir;
    std::string text = ReadWholeFile(FixturePath("fixture.nodelist"));
    text.replace(text.find(": 35846"), 7, ": 12345");
    text += "Bogus,1,X,Y,Z,1,300\nHost,abc,X,Y,Z,1,300\n";
    WriteWholeFile(dir.File("list"), text);
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    ASSERT_EQ(CompileNodelistFiles({dir.File("list")}, dir.Path(), warnings, compiled),
              CompileResult::Ok);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("header CRC 12345 does not match"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("line 22: unknown keyword"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("line 23: not a nodelist line"), std::string::npos) << warnings[2];
    // The list is still compiled.
    EXPECT_EQ(
        LookUp(FindNodelistFiles(dir.Path()), "2:280/1", SearchMode::ByAddress).entries.size(), 1u);
}

TEST(NodelistCompiler, ListWithoutHeaderIsNotCrcChecked)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("segment"), "Host,280,Net,Town,Dirk_Host,31-20-1,9600,IBN:24554\r\n"
                                        ",1,Node,Town,Jane_Example,31-20-2,9600\r\n");
    const NodelistPaths paths = CompileFixture(dir.Path(), {dir.File("segment")});
    EXPECT_EQ(LookUp(paths, "0:280/1", SearchMode::ByAddress).entries.size(), 1u);
}

TEST(NodelistCompiler, ReplacesFilesWhateverTheCaseOfTheirNames)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("NODEX.DAT"), "old");
    CompileFixture(dir.Path(), {FixturePath("fixture.nodelist")});
    EXPECT_NE(ReadWholeFile(dir.File("NODEX.DAT")), "old");
    EXPECT_EQ(ReadWholeFile(dir.File("Nodex.Dat")), "");
    // Nothing but the three files and the flags file is left behind.
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.Path()))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4u);
}

TEST(NodelistCompiler, UnwritableDirectoryFailsAndMissingInputIsReported)
{
    ScratchDir dir;
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    EXPECT_EQ(CompileNodelistFiles({dir.File("none")}, dir.Path(), warnings, compiled),
              CompileResult::InputUnreadable);
    EXPECT_EQ(CompileNodelistFiles({FixturePath("fixture.nodelist")}, dir.File("none"), warnings,
                                   compiled),
              CompileResult::OutputFailed);
}

// Every file of a directory with its content.
static std::map<std::string, std::string> DirectoryContent(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(directory))
        files[item.path().filename()] = ReadWholeFile(item.path());
    return files;
}

TEST(NodelistCompiler, RefusesAListWithoutSystemsOrANodediffAndKeepsTheOldFiles)
{
    const std::string fixture = ReadWholeFile(FixturePath("fixture.nodelist"));
    const std::string header = fixture.substr(0, fixture.find('\n') + 1);
    struct Case {
        const char* what;
        std::string text;
        CompileResult want;
    };
    const Case cases[] = {
        {"a README", "# Tidewell/2\n\nA FidoNet point mailer.\n", CompileResult::NoSystems},
        {"an empty file", "", CompileResult::NoSystems},
        {"only comments", header + ";S nothing listed\n", CompileResult::NoSystems},
        {"only unreadable lines", "Bogus,1,X,Y,Z,1,300\n", CompileResult::NoSystems},
        {"a nodediff", header + "D3\r\nA1\r\n" + header + "C40\r\n", CompileResult::Nodediff},
        {"a nodediff that adds first", header + "A2\r\n" + fixture, CompileResult::Nodediff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string output = dir.File("nodelist");
        std::filesystem::create_directory(output);
        CompileFixture(output, {FixturePath("fixture.nodelist")});
        const std::map<std::string, std::string> before = DirectoryContent(output);
        WriteWholeFile(dir.File("list"), c.text);
        // Alone, or as a pointlist after a good nodelist.
        for (const std::vector<std::string>& inputs :
             {std::vector{dir.File("list")},
              std::vector{FixturePath("fixture.nodelist"), dir.File("list")}}) {
            std::vector<std::string> warnings;
            CompiledNodelist compiled;
            EXPECT_EQ(CompileNodelistFiles(inputs, output, warnings, compiled), c.want);
            EXPECT_EQ(compiled.failedInput, dir.File("list"));
            EXPECT_EQ(DirectoryContent(output), before);
        }
    }
}

TEST(NodelistText, CrcOfTheBodyUsesCrLfLines)
{
    // CRC-16/XMODEM of "123456789" is 0x31C3; with CR LF after it, 2205.
    EXPECT_EQ(NodelistBodyCrc({"header", "123456789"}), 2205);
    EXPECT_EQ(AnnouncedCrc(";A FidoNet Nodelist for Friday -- Day number 362 : 21696"), 21696);
    EXPECT_EQ(AnnouncedCrc(";A no crc here"), std::nullopt);
    EXPECT_EQ(AnnouncedCrc(";A Day number 362 : 99999"), std::nullopt);
}
