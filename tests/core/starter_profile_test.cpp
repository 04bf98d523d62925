#include <filesystem>

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/starter_profile.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"

TEST(StarterProfile, MakesAWorkingDirectoryWhoseDirectoriesLieInside)
{
    ScratchDir scratch;
    const std::string work = scratch.File("share/tidewell");
    std::string reason;
    ASSERT_EQ(PrepareWorkDirectory(work, reason), StarterResult::Written) << reason;
    for (const char* inside : {"netmail", "nodelist", "inbound", "temp"})
        EXPECT_TRUE(std::filesystem::is_directory(work + "/" + inside)) << inside;

    // The program reads it without a missing setting; the directories are relative to it.
    RecordingWindowPort windows;
    SetWindowPort(&windows);
    {
        WorkingDirectoryScope cwd(work);
        EXPECT_TRUE(ConfigurationLoad());
    }
    SetWindowPort(nullptr);
    const Settings settings = SettingsSnapshot();
    ReplaceSettings(Settings{});
    EXPECT_EQ(settings.configuration.dirNetmail, "netmail/");
    EXPECT_EQ(settings.configuration.dirTemp, "temp/");
    EXPECT_TRUE(windows.Boxes().empty());
}

TEST(StarterProfile, LeavesAnExistingProfileAlone)
{
    ScratchDir scratch;
    WriteWholeFile(scratch.File("TW.INI"), "[Node]\nnodeName=Mine\n");
    std::string reason;
    EXPECT_EQ(PrepareWorkDirectory(scratch.Path(), reason), StarterResult::AlreadyThere);
    EXPECT_EQ(ReadWholeFile(scratch.File("TW.INI")), "[Node]\nnodeName=Mine\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.File("netmail")));
}

TEST(StarterProfile, SaysWhatItCannotMake)
{
    ScratchDir scratch;
    WriteWholeFile(scratch.File("file"), "not a directory");
    std::string reason;
    EXPECT_EQ(PrepareWorkDirectory(scratch.File("file/tidewell"), reason), StarterResult::Failed);
    EXPECT_NE(reason.find("cannot make " + scratch.File("file/tidewell")), std::string::npos)
        << reason;
}
