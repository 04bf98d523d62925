#include <filesystem>

#include <gtest/gtest.h>

#include "ifcico_peer.h"
#include "modem_bank.h"
#include "netmail_fixture.h"
#include "run_program.h"
#include "scratch_dir.h"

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
        return RunProgram(TW_TWPOLL_PATH, std::move(arguments), scratch_.Path());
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
