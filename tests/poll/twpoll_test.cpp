#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "binkd_peer.h"
#include "ifcico_peer.h"
#include "modem_bank.h"
#include "netmail_fixture.h"
#include "scratch_dir.h"

extern char** environ;

namespace {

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
        arguments.insert(arguments.begin(), TW_TWPOLL_PATH);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, scratch_.File("out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, scratch_.File("err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, scratch_.Path().c_str());
        pid_t child = 0;
        int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            return -1;
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The boss is reached over the internet at number instead of through the modem.
    void CallBossAt(const std::string& number)
    {
        std::string profile = ReadWholeFile(scratch_.File("TW.INI"));
        profile.replace(profile.find("555-0001"), 8, number);
        WriteWholeFile(scratch_.File("TW.INI"), profile);
    }

    ScratchDir scratch_;
};

// The attribute word of a stored message.
std::uint16_t AttributeOf(const std::string& message)
{
    constexpr std::size_t kAttributeOffset = 186;
    if (message.size() < kAttributeOffset + 2)
        return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(message[kAttributeOffset]) |
                                      static_cast<unsigned char>(message[kAttributeOffset + 1])
                                          << 8);
}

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

TEST_F(TwpollTest, PollsABinkdBossOverTheInternet)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    CallBossAt(boss.Number());
    MessageDraft message;
    message.body = "Hello boss\r";
    WriteWholeFile(scratch_.File("netmail/1.msg"), MessageBytes(message));
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.txt", "a file from the boss");

    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"))
                                << ReadWholeFile(scratch_.File("err.txt"));
    EXPECT_NE(ReadWholeFile(boss.SecureInbound() + "01180001.pkt").find("Hello boss"),
              std::string::npos);
    EXPECT_NE(boss.Log().find("pwd protected session (MD5)"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(scratch_.File("in/bossfile.txt")), "a file from the boss");
    EXPECT_NE(AttributeOf(ReadWholeFile(scratch_.File("netmail/1.msg"))) & MSG_SENT, 0);
    std::string out = ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_NE(out.find("Calling 2:280/1.0 (" + boss.Number() + ")\n"), std::string::npos);
    EXPECT_NE(out.find("Transfer successfull\n"), std::string::npos);
}

TEST_F(TwpollTest, BusyBinkdBossIsRetried)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    boss.MarkPointBusy();
    CallBossAt(boss.Number());
    EXPECT_EQ(RunTwpoll({"2:280/1"}), 1);
    std::string out = ReadWholeFile(scratch_.File("out.txt"));
    const std::string busy = "Remote busy: Secure AKA 2:280/1.5@fidonet busy\n";
    ASSERT_NE(out.find(busy), std::string::npos) << out;
    EXPECT_NE(out.find(busy, out.find(busy) + 1), std::string::npos) << out; // once per try
    EXPECT_NE(out.find("Couldn't handshake with remote, connection was terminated\n"),
              std::string::npos);
    EXPECT_NE(out.find("2:280/1.0 has been removed from the pollqueue\n"), std::string::npos);
}
