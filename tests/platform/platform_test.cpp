#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/directory_search.h"
#include "platform/profile_file.h"
#include "platform/program_start.h"
#include "platform/single_instance.h"
#include "platform/working_directory_lock.h"
#include "scratch_dir.h"

TEST(DirectorySearch, MatchesPatternsWithoutRegardToCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"12.msg", "*.MSG", true}, {"12.MSG", "*.msg", true},       {"12.msgx", "*.MSG", false},
        {"README", "*.*", true},   {"a.b.c", "*.c", true},          {"ab", "a?", true},
        {"a", "a?", false},        {"0001000A.PKT", "*.pkt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.pattern);
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match);
    }
}

TEST(DirectorySearch, ListsOnlyOrdinaryVisibleFiles)
{
    ScratchDir dir;
    WriteWholeFile(dir.File("2.msg"), "x");
    WriteWholeFile(dir.File("1.MSG"), "x");
    WriteWholeFile(dir.File(".hidden.msg"), "x");
    ::mkdir(dir.File("sub.msg").c_str(), 0755);
    EXPECT_EQ(FindPlainFiles(dir.Path(), "*.MSG"), (std::vector<std::string>{"1.MSG", "2.msg"}));
}

TEST(ProfileFile, EscapesRoundTripAndForeignLinesSurvive)
{
    ScratchDir dir;
    std::string path = dir.File("TW.INI");
    WriteWholeFile(path, "; a comment\n[Modem]\nmodemOk = OK\ngarbage line\n\xff\xfe\n"
                         "modemOk=second\n[Mine]\nmyKey=kept\n");
    auto profile = ProfileFile::Open(path);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->QueryString("Modem", "modemOk"), "OK"); // the first of duplicates counts
    EXPECT_FALSE(profile->QueryString("Modem", "missing"));
    const std::string tricky = " ATZ\r\nAT&F\\x1b\x01 ";
    profile->WriteString("Modem", "modemInitStrings", tricky);
    profile->WriteString("New", "key", "value");
    ASSERT_TRUE(profile->Save());

    std::string written = ReadWholeFile(path);
    EXPECT_NE(written.find("; a comment\n"), std::string::npos);
    EXPECT_NE(written.find("garbage line\n"), std::string::npos);
    EXPECT_NE(written.find("myKey=kept\n"), std::string::npos);
    EXPECT_EQ(written.find('\r'), std::string::npos); // line ends are escaped, one entry per line

    auto again = ProfileFile::Open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->QueryString("Modem", "modemInitStrings"), tricky);
    EXPECT_EQ(again->QueryString("New", "key"), "value");
    EXPECT_EQ(again->QueryString("Mine", "myKey"), "kept");
}

TEST(ProfileFile, FailsOnAnUnreadablePath)
{
    ScratchDir dir;
    EXPECT_FALSE(ProfileFile::Open(dir.Path())); // a directory
    EXPECT_FALSE(ProfileFile::Open(dir.File("missing/TW.INI")));
}

TEST(ProgramStart, ReportsAMissingProgramAndStartsARealOne)
{
    EXPECT_EQ(StartIndependentProgram("no-such-program-here", {}), ENOENT);
    ScratchDir dir;
    std::string marker = dir.File("ran");
    ASSERT_EQ(StartIndependentProgram("touch", {marker}), 0);
    for (int i = 0; i < 500 && !std::ifstream(marker); ++i)
        ::usleep(10000);
    EXPECT_TRUE(std::ifstream(marker).good());
    EXPECT_EQ(SplitWords("  a  b\tc "), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SingleInstance, SecondLockOfTheSameNameFails)
{
    std::string name = "tw-test-instance-" + std::to_string(::getpid());
    SingleInstanceLock first(name);
    ASSERT_TRUE(first.IsHeld());
    SingleInstanceLock second(name);
    EXPECT_FALSE(second.IsHeld());
}

TEST(WorkingDirectoryLock, OneHolderPerDirectoryWhateverThePathToIt)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.File("work"));
    std::filesystem::create_directory_symlink(dir.File("work"), dir.File("link"));
    std::optional<WorkingDirectoryLock> first;
    {
        WorkingDirectoryScope inside(dir.File("work"));
        first.emplace();
        EXPECT_FALSE(first->IsInUse());
    }
    WorkingDirectoryScope throughLink(dir.File("link"));
    EXPECT_TRUE(WorkingDirectoryLock().IsInUse());
    first.reset();
    EXPECT_FALSE(WorkingDirectoryLock().IsInUse());
}
