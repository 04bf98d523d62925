#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>

#include <gtest/gtest.h>

#include "ifcico_peer.h"
#include "modem_bank.h"
#include "netmail_fixture.h"
#include "platform/port_lock.h"
#include "platform/working_directory_lock.h"
#include "remote_line.h"
#include "scratch_dir.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

// Starts twpoll in directory; its output goes to out.txt and err.txt there. -1 when it cannot.
pid_t StartTwpoll(const std::string& directory, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), TW_TWPOLL_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (directory + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (directory + "/err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

// The exit status of a twpoll started above, or -1 when it did not end within the limit (it is
// killed then).
int WaitForTwpoll(pid_t child, std::chrono::milliseconds limit = 3min)
{
    return child < 0 ? -1 : WaitForProgram(child, limit);
}

// Replaces every from in text by to.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// twpoll in a working directory of its own, with a point 2:280/1.5 of the boss 2:280/1 reached
// through a fake modem on the port "modem". The boss is written as users write it, without ".0".
class TwpollTest : public ::testing::Test {
protected:
    TwpollTest()
    {
        for (const char* directory : {"netmail", "temp", "in"})
            std::filesystem::create_directories(scratch_.File(directory));
        WriteWholeFile(scratch_.File("TW.INI"),
                       "[Directory]\ndirNetmail=" + scratch_.File("netmail/") + "\ndirIncoming=" +
                           scratch_.File("in/") + "\ndirTemp=" + scratch_.File("temp/") +
                           "\n[Modem]\nmodemComportString=" + scratch_.File("modem") +
                           "\nmodemBaudrate=38400\nmodemRetryDelay=0\nmodemRetryMax=2\n"
                           "[Node]\nnodeName=Test Point\n"
                           "[BossInfo1]\nbossName=Test Boss\nbossPhone=555-0001\n"
                           "bossAddressString=2:280/1\npointAddressString=2:280/1.5\n"
                           "routeTo=2:*\npasswordSession=SECRET\nbossAddress=2:280/1\n"
                           "pointAddress=2:280/1.5\n");
    }

    // Runs twpoll with arguments and gives its exit status; its output goes to out.txt/err.txt.
    int RunTwpoll(std::vector<std::string> arguments)
    {
        return WaitForTwpoll(StartTwpoll(scratch_.Path(), std::move(arguments)));
    }

    ScratchDir scratch_;
};

} // namespace

TEST_F(TwpollTest, PollsABossPlayedByIfcico)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    MessageDraft message;
    message.body = "Hello boss\r";
    WriteWholeFile(scratch_.File("netmail/1.msg"), MessageBytes(message));
    IfcicoBoss boss(scratch_.File("boss"));
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.txt", "a file from the boss");
    ModemBank modems(scratch_.File("modem"),
                     {{FakeModemOptions{}, [&boss](RemoteLine& remote) { boss.Answer(remote); }}});

    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"))
                                << ReadWholeFile(scratch_.File("err.txt"));
    EXPECT_EQ(ReadWholeFile(scratch_.File("in/bossfile.txt")), "a file from the boss");
    EXPECT_NE(ReadWholeFile(boss.ProtectedInbound() + "01180001.pkt").find("Hello boss"),
              std::string::npos);
    std::string out = ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_NE(out.find("Transfer successfull\n"), std::string::npos);
    EXPECT_NE(out.find("Everybody is polled\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(scratch_.File("tw.log")).find(" Transfer successfull\n"),
              std::string::npos);
    EXPECT_NE(ReadWholeFile(scratch_.File("err.txt")).find("Information: Polling is finished"),
              std::string::npos);
}

TEST_F(TwpollTest, FailsWhenTheBossIsBusyEveryTime)
{
    FakeModemOptions busy;
    busy.dialAnswer = DialAnswer::Busy;
    ModemBank modems(scratch_.File("modem"), {{busy, {}}, {busy, {}}});
    EXPECT_EQ(RunTwpoll({"2:280/1"}), 1);
    EXPECT_EQ(modems.Dialled(), (std::vector<std::string>{"555-0001", "555-0001"}));
    EXPECT_NE(ReadWholeFile(scratch_.File("out.txt"))
                  .find("2:280/1.0 has been removed from the pollqueue\n"),
              std::string::npos);
}

TEST_F(TwpollTest, RefusesArgumentsThatAreNoAddresses)
{
    EXPECT_EQ(RunTwpoll({"nonsense"}), 2);
    EXPECT_NE(ReadWholeFile(scratch_.File("err.txt")).find("Usage: twpoll"), std::string::npos);
    EXPECT_EQ(RunTwpoll({"--help"}), 0);
    EXPECT_NE(ReadWholeFile(scratch_.File("out.txt")).find("--mail"), std::string::npos);
}

TEST_F(TwpollTest, RefusesToRunWithoutAProfileAndCreatesNone)
{
    std::filesystem::remove(scratch_.File("TW.INI"));
    EXPECT_EQ(RunTwpoll({}), 2);
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("TW.INI")));
    EXPECT_NE(ReadWholeFile(scratch_.File("err.txt")).find("no TW.INI"), std::string::npos);

    std::filesystem::create_directory(scratch_.File("TW.INI")); // there, but cannot be read
    EXPECT_EQ(RunTwpoll({}), 2);
    EXPECT_NE(ReadWholeFile(scratch_.File("err.txt")).find("Unable to open TW.INI"),
              std::string::npos);
}

// Two pollers in two working directories on one port: the first call goes through undisturbed,
// the second poller finds the port in use, says by whom, and gives up; both end.
TEST_F(TwpollTest, SecondPollerOnTheSamePortFindsItInUse)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    MessageDraft message;
    message.body = "Hello boss\r";
    WriteWholeFile(scratch_.File("netmail/1.msg"), MessageBytes(message));
    IfcicoBoss boss(scratch_.File("boss"));
    FakeModem modem({}, [&boss](RemoteLine& remote) { boss.Answer(remote); });
    std::filesystem::create_symlink(modem.DevicePath(), scratch_.File("modem"));
    // The second poller names the device itself, the first a link to it.
    const std::string second = scratch_.File("second");
    for (const char* directory : {"netmail", "temp", "in"})
        std::filesystem::create_directories(second + "/" + directory);
    std::string profile = ReadWholeFile(scratch_.File("TW.INI"));
    ReplaceAll(profile, scratch_.File("modem"), modem.DevicePath());
    ReplaceAll(profile, scratch_.Path() + "/", second + "/");
    WriteWholeFile(second + "/TW.INI", profile);

    const pid_t first = StartTwpoll(scratch_.Path(), {});
    ASSERT_TRUE(modem.WaitForFirstCommand(30s));
    EXPECT_EQ(WaitForTwpoll(StartTwpoll(second, {})), 1);
    EXPECT_EQ(WaitForTwpoll(first), 0) << ReadWholeFile(scratch_.File("out.txt"));

    const std::string lockFile =
        std::string(kPortLockDirectory) + "/" + PortLockName(modem.DevicePath());
    EXPECT_NE(ReadWholeFile(second + "/out.txt")
                  .find("Unable to open " + modem.DevicePath() + ", port in use by process " +
                        std::to_string(first) + " (" + lockFile + ")\n"),
              std::string::npos)
        << ReadWholeFile(second + "/out.txt");
    EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"ATZ", "ATDT555-0001"}));
    EXPECT_NE(ReadWholeFile(boss.ProtectedInbound() + "01180001.pkt").find("Hello boss"),
              std::string::npos);
    EXPECT_NE(ReadWholeFile(scratch_.File("out.txt")).find("Transfer successfull\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(lockFile));
}

TEST_F(TwpollTest, RefusesToRunWhereTheDesktopProgramWorks)
{
    std::optional<WorkingDirectoryLock> desktop;
    {
        WorkingDirectoryScope inside(scratch_.Path());
        desktop.emplace();
    }
    ASSERT_FALSE(desktop->IsInUse());
    EXPECT_EQ(RunTwpoll({}), 2);
    EXPECT_EQ(ReadWholeFile(scratch_.File("err.txt")),
              "twpoll: the desktop program or another twpoll is working in this directory; not "
              "started\n");
    // Nothing of the directory was touched.
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("tw.log")));
}
