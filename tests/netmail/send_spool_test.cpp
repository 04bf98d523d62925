#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "netmail/send_spool.h"
#include "netmail_fixture.h"

namespace {

namespace fs = std::filesystem;

class SendSpoolTest : public NetmailTest {
protected:
    // A file below a folder deep enough that its path does not fit a subject.
    std::string DeepFile(const std::string& name, const std::string& contents)
    {
        std::string folder = FilesDir() + std::string(60, 'd') + "/";
        fs::create_directories(folder);
        WriteWholeFile(folder + name, contents);
        return folder + name;
    }
    static ino_t Inode(const std::string& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }
};

TEST_F(SendSpoolTest, LongPathGetsAShortNameForTheSameFileKeepingItsName)
{
    std::string file = DeepFile("report.zip", "data");
    ASSERT_GT(file.size(), kMaxAttachPath);
    std::string first;
    std::string second;
    std::string error;
    ASSERT_TRUE(SpoolFile(TempDir(), file, first, error)) << error;
    ASSERT_TRUE(SpoolFile(TempDir(), file, second, error)) << error;
    EXPECT_LE(first.size(), kMaxAttachPath);
    EXPECT_NE(first, second); // equal names never meet
    EXPECT_EQ(fs::path(first).filename(), "report.zip");
    EXPECT_TRUE(IsSpooled(TempDir(), first));
    EXPECT_FALSE(IsSpooled(TempDir(), file));
    EXPECT_EQ(Inode(first), Inode(file)); // a link, no copy on one file system

    ASSERT_TRUE(RemoveSpooled(first));
    EXPECT_FALSE(fs::exists(fs::path(first).parent_path()));
    EXPECT_EQ(ReadWholeFile(file), "data");
}

TEST_F(SendSpoolTest, RefusesWhatItCannotSpoolAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        std::string temp;
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {"missing file", TempDir(), FilesDir() + "missing", "Cannot find the file "},
        {"folder", TempDir(), FilesDir(), "Cannot find the file "},
        {"no temp directory", "", DeepFile("a", "1"), "No temp directory is set"},
        {"name too long", TempDir(), DeepFile(std::string(70, 'n'), "1"), "The name of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string spooled;
        std::string error;
        EXPECT_FALSE(SpoolFile(c.temp, c.path, spooled, error));
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        std::error_code none;
        EXPECT_TRUE(!fs::exists(TempDir() + "spool/1", none));
    }
}

} // namespace
