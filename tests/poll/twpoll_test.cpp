#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "binkd_peer.h"
#include "console_port.h"
#include "core/fixed_text.h"
#include "ifcico_peer.h"
#include "modem_bank.h"
#include "netmail/send_spool.h"
#include "netmail_fixture.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "platform/local_socket.h"
#include "platform/port_lock.h"
#include "platform/program_start.h"
#include "platform/unique_fd.h"
#include "platform/working_directory_lock.h"
#include "poll/poll_handover.h"
#include "remote_line.h"
#include "run_program.h"
#include "scratch_dir.h"

using namespace std::chrono_literals;

namespace {

// Starts twpoll in directory with its standard output in output/out.txt, or on outputFd when that
// is not -1, and its standard error in output/err.txt. TW_TWPOLL names another twpoll, such as
// the installed one. -1 when it cannot start.
pid_t StartTwpoll(std::vector<std::string> arguments, const std::string& directory,
                  const std::string& output, int outputFd = -1)
{
    const char* other = std::getenv("TW_TWPOLL");
    return StartProgram(other != nullptr ? other : TW_TWPOLL_PATH, std::move(arguments), directory,
                        output, outputFd);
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

    // Runs twpoll with arguments in directory (default: the scratch directory) and gives its exit
    // status; its output goes to out.txt/err.txt. TW_TWPOLL names another twpoll, such as the
    // installed one.
    int RunTwpoll(std::vector<std::string> arguments, std::string directory = {})
    {
        if (directory.empty())
            directory = scratch_.Path();
        return WaitForTwpoll(StartTwpoll(std::move(arguments), directory, scratch_.Path()));
    }

    // Runs twpoll with standard output on a terminal and gives its exit status; what the terminal
    // received goes to out.txt.
    int RunTwpollOnTerminal(std::vector<std::string> arguments)
    {
        UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!master.IsValid() || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
            return -1;
        // Held open here too, so that the master does not report the end before twpoll starts.
        UniqueFd terminal(::open(::ptsname(master.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        std::string received;
        std::thread reader([&master, &received] {
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(master.Get(), buffer, sizeof buffer);
                if (got <= 0)
                    return;
                received.append(buffer, static_cast<std::size_t>(got));
            }
        });
        const int status = WaitForTwpoll(
            StartTwpoll(std::move(arguments), scratch_.Path(), scratch_.Path(), terminal.Get()));
        terminal = UniqueFd();
        reader.join();
        WriteWholeFile(scratch_.File("out.txt"), received);
        return status;
    }

    // The boss is reached over the internet at number instead of through the modem.
    void CallBossAt(const std::string& number)
    {
        std::string profile = ReadWholeFile(scratch_.File("TW.INI"));
        ReplaceAll(profile, "555-0001", number);
        WriteWholeFile(scratch_.File("TW.INI"), profile);
    }

    // The tosser's outbound is directory.
    void UseOutbound(const std::string& directory)
    {
        std::string profile = ReadWholeFile(scratch_.File("TW.INI"));
        ReplaceAll(profile, "[Directory]\n", "[Directory]\ndirOutbound=" + directory + "\n");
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

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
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
    // Transfer lines go to the log and to standard output, but each appears once there.
    EXPECT_EQ(Occurrences(out, "Transfer done\n"),
              Occurrences(ReadWholeFile(scratch_.File("tw.log")), " Transfer done\n"));
    EXPECT_GT(Occurrences(out, "Transfer done\n"), 0u);
}

TEST_F(TwpollTest, ShowsTheTransferOnOneLineOfATerminal)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    IfcicoBoss boss(scratch_.File("boss"));
    boss.QueueForPoint(std::string(400, 'N'), "bossfile.txt", "a file from the boss");
    ModemBank modems(scratch_.File("modem"),
                     {{FakeModemOptions{}, [&boss](RemoteLine& remote) { boss.Answer(remote); }}});

    EXPECT_EQ(RunTwpollOnTerminal({}), 0) << ReadWholeFile(scratch_.File("err.txt"));
    const std::string terminal = ReadWholeFile(scratch_.File("out.txt"));
    // The line is drawn over itself and wiped before the next log line.
    EXPECT_NE(terminal.find("\r\033[Kbossfile.txt  20/20 bytes"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\r\033[KTransfer done\r\n"), std::string::npos) << terminal;
    EXPECT_EQ(Occurrences(terminal, "Transfer successfull\r\n"), 1u);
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

TEST_F(TwpollTest, QuietPrintsOnlyProblems)
{
    FakeModemOptions busy;
    busy.dialAnswer = DialAnswer::Busy;
    ModemBank modems(scratch_.File("modem"), {{busy, {}}, {busy, {}}});
    // From another directory: -C names the working directory.
    EXPECT_EQ(RunTwpoll({"-q", "-C", scratch_.Path(), "2:280/1.0"}, "/"), 1);
    EXPECT_EQ(ReadWholeFile(scratch_.File("out.txt")), "");
    // The test profile lacks fields: that warning is a problem too. No information boxes.
    std::string problems = ReadWholeFile(scratch_.File("err.txt"));
    EXPECT_TRUE(problems.starts_with("Warning: One or more fields in the settings notebook are not "
                                     "entered: Directory dirNodelist, Sound soundEnabled, "));
    EXPECT_TRUE(problems.ends_with(". See tw.log for more information.\n"
                                   "2:280/1.0 has been removed from the pollqueue\n"));
    EXPECT_NE(ReadWholeFile(scratch_.File("tw.log")).find(" has been removed from the pollqueue"),
              std::string::npos);
}

TEST_F(TwpollTest, CommandLine)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* file;     // out.txt or err.txt
        const char* expected; // found in that file
    };
    const Case cases[] = {
        {{"nonsense"}, 2, "err.txt", "not an address (zone:net/node[.point]): nonsense"},
        {{"--mail", "2:280/1.0"}, 2, "err.txt", "give either --mail or addresses"},
        {{"--frobnicate"}, 2, "err.txt", "unknown option --frobnicate"},
        {{"-x"}, 2, "err.txt", "unknown option -x"},
        {{"-C"}, 2, "err.txt", "-C needs a value"},
        {{"-C", "/nonexistent/tw"}, 2, "err.txt", "cannot work in /nonexistent/tw: No such file"},
        {{"--help"}, 0, "out.txt", "Usage: twpoll [-q] [-C DIR] [--toss] [--mail | ADDRESS...]"},
        {{"--version"}, 0, "out.txt", "twpoll (Tidewell/2) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(RunTwpoll(c.arguments), c.status);
        EXPECT_NE(ReadWholeFile(scratch_.File(c.file)).find(c.expected), std::string::npos)
            << ReadWholeFile(scratch_.File(c.file));
    }
    // None of them touched the working directory.
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("tw.log")));
}

TEST(TwpollProgressLine, ShowsNameBytesRateAndTimeLeft)
{
    TransferStatus status;
    SetField(status.currentFile, "/home/point/temp/01180001.pkt");
    status.currentSize = 40000;
    status.bytesDone = 12000;
    struct Case {
        std::optional<TransferRate::Estimate> estimate;
        std::size_t width;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, 79, "01180001.pkt  12000/40000 bytes"},
        {TransferRate::Estimate{0, std::nullopt}, 79, "01180001.pkt  12000/40000 bytes  0 cps"},
        {TransferRate::Estimate{3360, 8}, 79,
         "01180001.pkt  12000/40000 bytes  3360 cps  0:08 left"},
        {TransferRate::Estimate{3360, 8}, 20, "01180001.pkt  12000/"}, // never wider than the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatProgressLine(status, c.estimate, c.width), c.expected);
    }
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

// A file whose path does not fit a subject goes through the spool: the boss receives it under its
// own name, the spooled name goes once sent, the user's file stays.
TEST_F(TwpollTest, SpooledFileReachesABinkdBossAndLeavesTheSpool)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    CallBossAt(boss.Number());
    std::string folder = scratch_.File(std::string(70, 'd'));
    std::filesystem::create_directories(folder);
    std::string file = folder + "/report.zip";
    WriteWholeFile(file, "the report");
    std::string spooled;
    std::string error;
    ASSERT_TRUE(SpoolFile(scratch_.File("temp/"), file, spooled, error)) << error;
    MessageDraft message;
    message.attribute = MSG_PRIVATE | MSG_LOCAL | MSG_FILEATTACHED | MSG_KILLSENT;
    message.subject = spooled;
    WriteWholeFile(scratch_.File("netmail/1.msg"), MessageBytes(message));

    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_EQ(ReadWholeFile(boss.SecureInbound() + "report.zip"), "the report");
    EXPECT_FALSE(std::filesystem::exists(spooled)) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("netmail/1.msg")));
    EXPECT_EQ(ReadWholeFile(file), "the report");
}

TEST_F(TwpollTest, CallsASystemFoundOnlyByItsNodelistFlagsOverBinkp)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss binkd(scratch_.File("binkd"));
    ASSERT_TRUE(binkd.Start()) << binkd.Log();
    // binkd plays 2:280/1, which is no boss here: only its nodelist line tells where it is.
    std::string profile = ReadWholeFile(scratch_.File("TW.INI"));
    ReplaceAll(profile, "2:280/1", "2:280/2");
    ReplaceAll(profile, "2:280/2.5", "2:280/2.7");
    ReplaceAll(profile, "[Directory]\n",
               "[Directory]\ndirNodelist=" + scratch_.File("nodelist/") + "\n");
    WriteWholeFile(scratch_.File("TW.INI"), profile);
    const std::string port = std::to_string(binkd.Port());
    WriteWholeFile(scratch_.File("list"),
                   "Zone,2,Europe,Here,Eve_Europe,-Unpublished-,300\r\n"
                   "Host,280,Net,Here,Dirk_Host,-Unpublished-,300\r\n"
                   ",1,Loopback_Node,Here,Lou_Loop,-Unpublished-,300,CM,INA:127.0.0.1,IBN:" +
                       port +
                       "\r\n"
                       ",3,Silent_Node,Here,Sid_Silent,-Unpublished-,300,CM,INA:127.0.0.1\r\n");
    std::filesystem::create_directories(scratch_.File("nodelist"));
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    ASSERT_EQ(CompileNodelistFiles({scratch_.File("list")}, scratch_.File("nodelist"), warnings,
                                   compiled),
              CompileResult::Ok);

    EXPECT_EQ(RunTwpoll({"2:280/1"}), 0)
        << ReadWholeFile(scratch_.File("out.txt")) << ReadWholeFile(scratch_.File("err.txt"));
    const std::string out = ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_NE(out.find("2:280/1.0: binkp 127.0.0.1:" + port + " (from the nodelist's INA)\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(binkd.AwaitLog("done (from 2:280/2.7@fidonet, OK")) << binkd.Log();

    // Neither a phone nor binkp (INA alone is no binkp): dropped at once, and the log says why.
    EXPECT_EQ(RunTwpoll({"2:280/3"}), 1);
    const std::string dropped = ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_NE(dropped.find("2:280/3.0 can't be called since it's phonenumber is unpublished\n"
                           "2:280/3.0 has been removed from the pollqueue\n"),
              std::string::npos)
        << dropped;
    EXPECT_EQ(dropped.find("Calling"), std::string::npos) << dropped;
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
    EXPECT_EQ(Occurrences(out, busy), 2u) << out; // once per try
    EXPECT_NE(out.find("Couldn't handshake with remote, connection was terminated\n"),
              std::string::npos);
    EXPECT_NE(out.find("2:280/1.0 has been removed from the pollqueue\n"), std::string::npos);
}

TEST_F(TwpollTest, RefusedPasswordEndsTheBossTriesAtOnce)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    CallBossAt(boss.Number());
    std::string profile = ReadWholeFile(scratch_.File("TW.INI"));
    ReplaceAll(profile, "passwordSession=SECRET", "passwordSession=WRONG");
    WriteWholeFile(scratch_.File("TW.INI"), profile);
    EXPECT_EQ(RunTwpoll({"2:280/1"}), 1);
    std::string out = ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_EQ(Occurrences(out, "Calling 2:280/1.0 ("), 1u) << out;
    EXPECT_EQ(Occurrences(out, "Remote error: Bad password\n"), 1u) << out;
    EXPECT_NE(out.find("2:280/1.0 refused our session password, check it on the Boss page\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("2:280/1.0 has been removed from the pollqueue\n"), std::string::npos);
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

    const pid_t first = StartTwpoll({}, scratch_.Path(), scratch_.Path());
    ASSERT_TRUE(modem.WaitForFirstCommand(30s));
    EXPECT_EQ(WaitForTwpoll(StartTwpoll({}, second, second)), 1);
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

namespace {

// crashmail's configuration for one side of the point 2:280/1.5 and its boss 2:280/1, with the
// echomail area TEST.ECHO exported to the other side. Everything lives under root.
std::string WriteCrashmailConfig(const std::string& root, const std::string& aka,
                                 const std::string& other, const std::string& inbound,
                                 const std::string& outbound)
{
    for (const char* directory : {"echo", "mail", "bad", "tmp"})
        std::filesystem::create_directories(root + "/" + directory);
    std::filesystem::create_directories(outbound);
    const std::string config =
        "SYSOP \"Test User\"\nLOGFILE \"" + root + "/crashmail.log\"\nLOGLEVEL 6\nDUPEFILE \"" +
        root + "/dupes\" 10000\nDUPEMODE BAD\nDEFAULTZONE 2\nINBOUND \"" + inbound +
        "\"\nOUTBOUND \"" + outbound + "\"\nTEMPDIR \"" + root + "/tmp\"\nCREATEPKTDIR \"" + root +
        "/tmp\"\nPACKETDIR \"" + outbound + "\"\nSTATSFILE \"" + root +
        "/stats\"\nFORCEINTL\nAKA " + aka + "\nDOMAIN \"FidoNet\"\nNODE " + other +
        " \"\" \"\"\nROUTE \"*:*/*.*\" \"2:280/1.0\" " + aka + "\nNETMAIL \"NETMAIL\" " + aka +
        " MSG \"" + root + "/mail\"\nAREA \"BAD\" " + aka + " MSG \"" + root +
        "/bad\"\nAREA \"TEST.ECHO\" " + aka + " MSG \"" + root + "/echo\"\nEXPORT " + other + "\n";
    WriteWholeFile(root + "/crashmail.prefs", config);
    return root + "/crashmail.prefs";
}

// An echomail message from one side, exported by crashmail SCAN into its outbound.
void ExportEchomail(const std::string& config, const std::string& echoDirectory,
                    const NetAddress& from, const NetAddress& to, const std::string& text)
{
    MessageDraft draft;
    draft.origin = from;
    draft.destination = to;
    draft.to = "All";
    draft.subject = "Echo";
    draft.kludges = "\x01MSGID: " + FormatNetAddress(from) + " 1234abcd\r";
    draft.defaultKludges = false;
    draft.attribute = MSG_LOCAL;
    draft.body = text + "\r";
    WriteWholeFile(echoDirectory + "/2.msg", MessageBytes(draft));
    ProgramRun scan = RunProgram("crashmail", {"SETTINGS", config, "SCAN"});
    ASSERT_EQ(scan.exitStatus, 0) << scan.output;
}

// The names of the files in directory whose contents hold text.
std::vector<std::string> FilesHolding(const std::string& directory, const std::string& text)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file() &&
            ReadWholeFile(entry.path().string()).find(text) != std::string::npos)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace

// The point's tosser leaves echomail in its outbound; twpoll sends it along and settles the
// outbound, and what the boss sends back is tossed after the call.
TEST_F(TwpollTest, SendsTheTossersOutboundToABinkdBossAndTossesWhatArrived)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    ASSERT_FALSE(FindProgram("crashmail").empty());
    const std::string point = scratch_.File("point");
    const std::string pointConfig = WriteCrashmailConfig(point, "2:280/1.5", "2:280/1.0",
                                                         scratch_.File("in"), scratch_.File("out"));
    ExportEchomail(pointConfig, point + "/echo", {2, 280, 1, 5}, {2, 280, 1, 0}, "Point's echo");
    ASSERT_TRUE(std::filesystem::exists(scratch_.File("out/01180001.flo")));

    // The boss's own tosser exports echomail for the point; binkd sends it as netmail would go.
    const std::string bossTosser = scratch_.File("bosstosser");
    const std::string bossConfig = WriteCrashmailConfig(bossTosser, "2:280/1.0", "2:280/1.5",
                                                        bossTosser + "/in", bossTosser + "/out");
    ExportEchomail(bossConfig, bossTosser + "/echo", {2, 280, 1, 0}, {2, 280, 1, 5}, "Boss's echo");
    std::vector<std::string> bossPackets = FilesHolding(bossTosser + "/out", "Boss's echo");
    ASSERT_EQ(bossPackets.size(), 1u);

    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    CallBossAt(boss.Number());
    boss.QueueForPoint(ReadWholeFile(bossTosser + "/out/" + bossPackets[0]), "bossfile.txt",
                       "a file from the boss");
    UseOutbound(scratch_.File("out"));
    std::ofstream(scratch_.File("TW.INI"), std::ios::app)
        << "[Misc]\nmiscTossCommand=crashmail SETTINGS " << pointConfig
        << " TOSS\n[Option]\noptionTossAfterCall=1\n";

    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_EQ(FilesHolding(boss.SecureInbound(), "AREA:TEST.ECHO").size(), 1u);
    // Settled as crashmail's "^" asked: the flow file and its packet are gone.
    EXPECT_TRUE(std::filesystem::is_empty(scratch_.File("out")));
    // Tossed after the call: the boss's echomail is in the point's area.
    EXPECT_EQ(FilesHolding(point + "/echo", "Boss's echo").size(), 1u)
        << ReadWholeFile(scratch_.File("tw.log")) << ReadWholeFile(point + "/crashmail.log");
    EXPECT_NE(ReadWholeFile(scratch_.File("tw.log")).find("exit status 0"), std::string::npos);

    // A second poll sends nothing twice.
    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_EQ(FilesHolding(boss.SecureInbound(), "AREA:TEST.ECHO").size(), 1u);
}

TEST_F(TwpollTest, SendsTheTossersOutboundToAnIfcicoBoss)
{
    ASSERT_TRUE(IfcicoBoss::IsInstalled());
    ASSERT_FALSE(FindProgram("crashmail").empty());
    const std::string point = scratch_.File("point");
    const std::string config = WriteCrashmailConfig(point, "2:280/1.5", "2:280/1.0",
                                                    scratch_.File("in"), scratch_.File("out"));
    ExportEchomail(config, point + "/echo", {2, 280, 1, 5}, {2, 280, 1, 0}, "Point's echo");
    UseOutbound(scratch_.File("out"));
    IfcicoBoss boss(scratch_.File("boss"));
    ModemBank modems(scratch_.File("modem"),
                     {{FakeModemOptions{}, [&boss](RemoteLine& remote) { boss.Answer(remote); }}});

    EXPECT_EQ(RunTwpoll({"--mail"}), 0) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_EQ(FilesHolding(boss.ProtectedInbound(), "AREA:TEST.ECHO").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(scratch_.File("out")));
}

// Another live program working on the boss's outbound keeps it: nothing of it is sent or settled.
// A flag its dead holder left is cleaned, and the next poll sends the outbound.
TEST_F(TwpollTest, LeavesAnOutboundAnotherProgramHoldsAndCleansAStaleFlag)
{
    ASSERT_TRUE(BinkdBoss::IsInstalled());
    std::filesystem::create_directories(scratch_.File("out"));
    WriteWholeFile(scratch_.File("out/bundle.we1"), "echomail bundle");
    WriteWholeFile(scratch_.File("out/01180001.flo"), "^" + scratch_.File("out/bundle.we1") + "\n");
    WriteWholeFile(scratch_.File("out/01180001.bsy"), std::to_string(::getpid()) + "\n");
    UseOutbound(scratch_.File("out"));
    BinkdBoss boss(scratch_.File("boss"));
    ASSERT_TRUE(boss.Start()) << boss.Log();
    CallBossAt(boss.Number());

    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_TRUE(FilesHolding(boss.SecureInbound(), "echomail bundle").empty());
    EXPECT_TRUE(std::filesystem::exists(scratch_.File("out/bundle.we1")));
    EXPECT_NE(ReadWholeFile(scratch_.File("out.txt")).find("2:280/1.0 is busy"), std::string::npos);

    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    WriteWholeFile(scratch_.File("out/01180001.bsy"), std::to_string(gone) + "\n");
    EXPECT_EQ(RunTwpoll({}), 0) << ReadWholeFile(scratch_.File("out.txt"));
    EXPECT_EQ(FilesHolding(boss.SecureInbound(), "echomail bundle").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(scratch_.File("out")));
    EXPECT_NE(ReadWholeFile(scratch_.File("out.txt")).find("Removing stale busy flag"),
              std::string::npos);
}

TEST(PollRequestTest, LinesBetweenTwpollAndTheProgram)
{
    using Kind = PollRequest::Kind;
    struct Case {
        const char* line;
        std::optional<PollRequest> request;
        const char* written; // how the request is written again
    };
    const Case cases[] = {
        {"poll bosses\n", PollRequest{}, "poll bosses\n"},
        {"poll mail", PollRequest{Kind::AllMail, {}}, "poll mail\n"},
        {"poll 2:280/1 2:281/3.9\n", PollRequest{Kind::Systems, {"2:280/1.0", "2:281/3.9"}},
         "poll 2:280/1.0 2:281/3.9\n"},
        {"poll  2:280/1\n", PollRequest{Kind::Systems, {"2:280/1.0"}}, "poll 2:280/1.0\n"},
        {"poll\n", std::nullopt, ""},
        {"poll bosses mail\n", std::nullopt, ""},
        {"poll 2:280/1 ../../etc\n", std::nullopt, ""},
        {"quit\n", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::optional<PollRequest> request = ParsePollRequest(c.line);
        EXPECT_EQ(request, c.request) << c.line;
        if (request) {
            EXPECT_EQ(FormatPollRequest(*request), c.written) << c.line;
        }
    }
}

// A listener that is not the desktop program (or one that says no) leaves twpoll where it was.
TEST_F(TwpollTest, AListenerThatRefusesGetsNoPoll)
{
    std::optional<WorkingDirectoryLock> desktop;
    UniqueFd listener;
    {
        WorkingDirectoryScope inside(scratch_.Path());
        desktop.emplace();
        listener = ListenLocalSocket(kPollSocketName);
    }
    ASSERT_TRUE(listener.IsValid());
    std::string heard;
    std::thread answer([&listener, &heard] {
        UniqueFd connection(::accept(listener.Get(), nullptr, nullptr));
        char buffer[64] = {};
        heard.assign(buffer, static_cast<std::size_t>(
                                 std::max<ssize_t>(0, ::read(connection.Get(), buffer, 63))));
        EXPECT_TRUE(PeerIsThisUser(connection.Get()));
        EXPECT_EQ(::write(connection.Get(), kPollRefused.data(), kPollRefused.size()),
                  static_cast<ssize_t>(kPollRefused.size()));
    });
    EXPECT_EQ(RunTwpoll({"--mail"}), 2);
    answer.join();
    EXPECT_EQ(heard, "poll mail\n");
    EXPECT_EQ(ReadWholeFile(scratch_.File("err.txt")),
              "twpoll: the desktop program in this directory refused the poll\n");
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("tw.log")));
}
