#include <algorithm>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "core/send_list.h"
#include "core/transfer_status.h"
#include "emsi_remote.h"
#include "fake_modem.h"
#include "ifcico_peer.h"
#include "netmail/mail_queue.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/nodelist_files.h"
#include "platform/port_lock.h"
#include "session/call_driver.h"
#include "session_fixture.h"

using namespace std::chrono_literals;

class CallDriverTest : public SessionTest {
protected:
    CallDriverTest()
    {
        incoming_ = scratch_.File("in") + "/";
        remoteDir_ = scratch_.File("remote");
        std::filesystem::create_directories(incoming_);
        std::filesystem::create_directories(remoteDir_);
        std::filesystem::create_directories(scratch_.File("out"));
        settings_.configuration.dirIncoming = incoming_;
        WriteWholeFile(scratch_.File("out/01180001.pkt"), std::string(3000, 'P'));
        WriteWholeFile(scratch_.File("out/01180001.req"), "");
        WriteWholeFile(scratch_.File("attach.txt"), std::string(70000, 'A'));
        WriteWholeFile(scratch_.File("out/01180001.fil"), scratch_.File("attach.txt") + "\n");
        WriteWholeFile(remoteDir_ + "/boss.pkt", "from the boss");
        MailQueuePacket packet{};
        SetField(packet.bossAddressString, "2:280/1.0");
        packet.pktName = scratch_.File("out/01180001.pkt");
        packet.reqName = scratch_.File("out/01180001.req");
        packet.filName = scratch_.File("out/01180001.fil");
        MailQueue().Add(packet);
        SendList().DeleteAll();
        options_.modem.protocolModule = TW_ZMODEM_MODULE;
        options_.abortFlag = &abort_;
        options_.modem.dialLimits = {5s, 5s};
        options_.modem.handshakeLimit = 10s;
        options_.modem.zmodemStartLimit = 10s;
    }
    ~CallDriverTest() override
    {
        MailQueue().DeleteAll();
        SendList().DeleteAll();
    }

    CallResult Call(const FakeModem& modem, const char* address = "2:280/1.0", int tries = 1)
    {
        settings_.configuration.modemComportString = modem.DevicePath();
        ApplySettings();
        end_ = CallSystem(address, tries, options_);
        return end_.result;
    }

    // The boss behind the modem: handshake, take our batch with rz, send its own with sz.
    void PlayBoss(RemoteLine& remote, bool sendOwnBatch = true)
    {
        ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
        EXPECT_EQ(remote.Run({"rz", "-b", "-q"}, remoteDir_), 0);
        if (sendOwnBatch) {
            EXPECT_EQ(remote.Run({"sz", "-b", "-q", "boss.pkt"}, remoteDir_), 0);
        }
    }

    std::vector<RecordingWindowPort::Box> ErrorBox(const char* text) const
    {
        return {{"Error", text, false}};
    }

    std::string incoming_;
    std::string remoteDir_;
    CallOptions options_;
    CallEnd end_; // of the last call
};

TEST_F(CallDriverTest, SuccessSendsThenReceives)
{
    FakeModem modem({}, [this](RemoteLine& remote) { PlayBoss(remote); });
    EXPECT_EQ(Call(modem), CallResult::Success);
    // The remote's addresses come back as the queues write them.
    EXPECT_EQ(end_.remoteAddresses, (std::vector<std::string>{"2:280/1.0", "2:280/2.0"}));
    EXPECT_EQ(ReadWholeFile(remoteDir_ + "/01180001.pkt"), std::string(3000, 'P'));
    EXPECT_EQ(ReadWholeFile(remoteDir_ + "/attach.txt"), std::string(70000, 'A'));
    EXPECT_EQ(ReadWholeFile(incoming_ + "boss.pkt"), "from the boss");
    // The empty request list is not offered; the packet and the attach were sent.
    std::vector<std::pair<std::string, std::uint32_t>> sent;
    for (SendListEntry* e = SendList().First(); e != nullptr; e = SendList().Next(e))
        sent.emplace_back(std::string(e->path), e->sent);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::uint32_t>>{
                        {scratch_.File("out/01180001.pkt"), 1}, {scratch_.File("attach.txt"), 1}}));
    for (const char* line : {
             "Calling 2:280/1.0 (555-0100)",
             "Connected to remote system",
             "Addresses           : 2:280/1@fidonet, 2:280/2",
             "System information  : Test Boss, Loopback",
             "Operator            : Test Sysop",
             "Using               : TestMailer 1.0, 42 (FE)",
             "Phone/Line          : -Unpublished-, 33600,XA,CM,8N1,RH1",
             "Tranx               : 6B22158E",
             "Sending mail to 2:280/1.0",
             "ZModem sending is being initiated",
             "ZModem receiving is being initiated",
         })
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_TRUE(windows_.Boxes().empty());
}

TEST_F(CallDriverTest, SendsTheMailOfEveryPresentedAddress)
{
    WriteWholeFile(scratch_.File("out/01180001.req"), "FILES.ZIP\r\n");
    WriteWholeFile(scratch_.File("a.txt"), "a");
    WriteWholeFile(scratch_.File("b.txt"), "b");
    WriteWholeFile(scratch_.File("out/01180001.fil"),
                   scratch_.File("a.txt") + " " + scratch_.File("b.txt") + "\n");
    WriteWholeFile(scratch_.File("out/01180002.pkt"), "second");
    MailQueuePacket second{};
    SetField(second.bossAddressString, "2:280/2.0");
    second.pktName = scratch_.File("out/01180002.pkt");
    second.reqName = scratch_.File("out/missing.req");
    second.filName = scratch_.File("out/missing.fil");
    MailQueue().Add(second);
    std::string addresses = "2:280/1@fidonet";
    for (int node = 2; node <= 12; ++node)
        addresses += " 2:280/" + std::to_string(node);
    const std::string data = "{EMSI}{" + addresses + "}{SECRET}{8N1}{ZMO}{FE}{Boss}{1}{2}";
    FakeModem modem({}, [&](RemoteLine& remote) {
        ASSERT_TRUE(AnswerEmsi(remote, data));
        EXPECT_EQ(remote.Run({"rz", "-b", "-q"}, remoteDir_), 0);
        EXPECT_EQ(remote.Run({"sz", "-b", "-q", "boss.pkt"}, remoteDir_), 0);
    });
    EXPECT_EQ(Call(modem), CallResult::Success);
    std::vector<std::string> offered;
    for (SendListEntry* e = SendList().First(); e != nullptr; e = SendList().Next(e))
        offered.emplace_back(e->path);
    EXPECT_EQ(offered, (std::vector<std::string>{scratch_.File("out/01180001.pkt"),
                                                 scratch_.File("out/01180001.req"),
                                                 scratch_.File("a.txt"), scratch_.File("b.txt"),
                                                 scratch_.File("out/01180002.pkt")}));
    EXPECT_EQ(ReadWholeFile(remoteDir_ + "/01180002.pkt"), "second");
    for (const std::string& line : std::vector<std::string>{
             "Addresses           : 2:280/1@fidonet, 2:280/2, 2:280/3, 2:280/4, 2:280/5",
             "                    : 2:280/6, 2:280/7, 2:280/8, 2:280/9, 2:280/10",
             "Sending mail to 2:280/1.0",
             "Sending mail to 2:280/2.0",
             "Unable to open " + scratch_.File("out/missing.req"),
             "Unable to open " + scratch_.File("out/missing.fil"),
         })
        EXPECT_TRUE(Logged(line)) << line;
}

TEST_F(CallDriverTest, HeldMailStaysQueued)
{
    MailQueue().First()->held = true;
    FakeModem modem({}, [this](RemoteLine& remote) { PlayBoss(remote); });
    EXPECT_EQ(Call(modem), CallResult::Success);
    EXPECT_EQ(SendList().Size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(remoteDir_ + "/01180001.pkt"));
    EXPECT_EQ(ReadWholeFile(incoming_ + "boss.pkt"), "from the boss");
    EXPECT_TRUE(Logged("Mail for 2:280/1.0 is held, not sent"));
    EXPECT_FALSE(Logged("Sending mail to 2:280/1.0"));
}

TEST_F(CallDriverTest, SendFailure)
{
    FakeModem modem({}, [](RemoteLine& remote) {
        ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
        // A receiver that hangs up once the first file is offered.
        remote.Send(kZrinitHeader);
        EXPECT_TRUE(remote.Expect("**\x18"
                                  "B00")); // the sender asks again
        remote.Send(kZrinitHeader);
        EXPECT_TRUE(remote.Expect("01180001.pkt"));
    });
    EXPECT_EQ(Call(modem), CallResult::SendFailed);
    EXPECT_TRUE(Logged("ZModem transfer failed, aborted"));
}

TEST_F(CallDriverTest, ReceiveFailure)
{
    FakeModem modem({}, [this](RemoteLine& remote) {
        PlayBoss(remote, false);
        // A sender that hangs up once our receiver has answered.
        remote.Send(kZrqinitHeader);
        EXPECT_TRUE(remote.Expect("**\x18"
                                  "B01"));
    });
    EXPECT_EQ(Call(modem), CallResult::ReceiveFailed);
    EXPECT_TRUE(Logged("ZModem transfer failed, aborted"));
    EXPECT_EQ(ReadWholeFile(remoteDir_ + "/01180001.pkt"), std::string(3000, 'P'));
}

TEST_F(CallDriverTest, RemoteNeverStartsZModem)
{
    options_.modem.zmodemStartLimit = 500ms;
    FakeModem modem({}, [](RemoteLine& remote) {
        ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
        remote.Drain(5s); // carrier up, no ZModem
    });
    EXPECT_EQ(Call(modem), CallResult::TransferNotStarted);
    EXPECT_EQ(windows_.Boxes(), ErrorBox("Timeout while waiting for ZModem sequence"));
}

TEST_F(CallDriverTest, TheRemotesWordsReachTheLogPrintable)
{
    options_.modem.zmodemStartLimit = 500ms;
    FakeModem modem({}, [](RemoteLine& remote) {
        ASSERT_TRUE(AnswerEmsi(remote,
                               "{EMSI}{2:280/1@fidonet}{SECRET}{8N1}{ZMO}{FE}"
                               "{Mail\xc2\x9b"
                               "31m}{1.0}{\xff}{IDENT}"
                               "{[Caf\xc3\xa9 \x1b[2J][Loopback][Test Sysop][-][33600][]}"));
        remote.Drain(5s);
    });
    EXPECT_EQ(Call(modem), CallResult::TransferNotStarted);
    EXPECT_TRUE(Logged("System information  : Caf\xc3\xa9 ?[2J, Loopback"));
    EXPECT_TRUE(Logged("Using               : Mail?31m 1.0, \\xff (FE)"));
}

TEST_F(CallDriverTest, ModemCannotBeInitialised)
{
    FakeModemOptions options;
    options.commandAnswer = "ERROR";
    FakeModem modem(options);
    EXPECT_EQ(Call(modem), CallResult::LineNotReady);
    EXPECT_EQ(windows_.Boxes(), ErrorBox("Unable to initialize modem"));
}

TEST_F(CallDriverTest, NoConnection)
{
    struct Case {
        const char* name;
        DialAnswer answer;
        bool echo; // set by the init strings
        std::string line;
    };
    const Case cases[] = {
        {"busy", DialAnswer::Busy, true, "Modem response: Busy"},
        {"no carrier", DialAnswer::NoCarrier, true, "Modem response: No carrier"},
        {"no dialtone", DialAnswer::NoDialtone, true, "Modem response: No dialtone"},
        {"echo switched off", DialAnswer::Connect, false, "Modem response: No response"},
        {"other answer", DialAnswer::Custom, true, "Modem response: Unknown response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModemOptions options;
        options.dialAnswer = c.answer;
        options.customAnswer = "RINGING";
        SetField(settings_.configuration.modemInitStrings, c.echo ? "ATZ\r\nATE1" : "ATZ\r\nATE0");
        FakeModem modem(options);
        EXPECT_EQ(Call(modem), CallResult::NoConnection);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(std::string(FieldText(TransferStatusSnapshot().statusText)), c.line);
    }
}

TEST_F(CallDriverTest, UnpublishedNumber)
{
    FakeModem modem;
    settings_.bossTable[0].bossPhone = "";
    EXPECT_EQ(Call(modem), CallResult::NoConnection);
    EXPECT_TRUE(Logged("2:280/1.0 can't be called since it's phonenumber is unpublished"));
    EXPECT_FALSE(modem.Commands().empty());
    for (const std::string& command : modem.Commands())
        EXPECT_EQ(command.rfind("ATD", 0), std::string::npos) << command; // never dialled
}

TEST_F(CallDriverTest, DialsTheNodelistsNumberForOtherSystems)
{
    const std::string list = scratch_.File("nodelist.001");
    WriteWholeFile(list, ";A test list\r\n"
                         "Zone,2,Zone_Two,Somewhere,Zed_Zone,49-555-0,9600\r\n"
                         "Host,280,Net_280,Here,Host_Sysop,49-555-280,9600\r\n"
                         ",98,Hidden_Node,Here,Hidden_Sysop,-Unpublished-,9600\r\n"
                         ",99,Other_Node,Here,Other_Sysop,49-555-9999,9600\r\n");
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    ASSERT_EQ(CompileNodelistFiles({list}, scratch_.Path(), warnings, compiled), CompileResult::Ok);
    NodelistPaths paths = FindNodelistFiles(scratch_.Path());
    settings_.configuration.nodeIndexPath = paths.nodeIndexPath;
    settings_.configuration.nodeDataPath = paths.nodeDataPath;
    settings_.configuration.nodeFlagsPath = paths.nodeFlagsPath;
    FakeModemOptions options;
    options.dialAnswer = DialAnswer::Busy;
    {
        FakeModem modem(options);
        EXPECT_EQ(Call(modem, "2:280/99.0"), CallResult::NoConnection);
        EXPECT_EQ(modem.Commands().back(), "ATDT49-555-9999");
        EXPECT_TRUE(Logged("2:280/99.0: modem 49-555-9999 (no binkp in the nodelist)"));
    }
    {
        FakeModem modem(options);
        EXPECT_EQ(Call(modem, "2:280/98.0"), CallResult::NoConnection);
        EXPECT_TRUE(Logged("2:280/98.0 can't be called since it's phonenumber is unpublished"));
    }
    FakeModem modem(options);
    EXPECT_EQ(Call(modem, "2:280/97.0"), CallResult::NoConnection);
    EXPECT_TRUE(Logged("2:280/97.0 is neither a boss nor listed in the nodelist"));
}

TEST_F(CallDriverTest, NoUsableNodelist)
{
    FakeModem modem;
    // Not a boss, and no nodelist where the settings point.
    settings_.configuration.nodeIndexPath = scratch_.File("none/NODEX.NDX");
    settings_.configuration.nodeDataPath = scratch_.File("none/NODEX.DAT");
    EXPECT_EQ(Call(modem, "2:280/99.0"), CallResult::NoConnection);
    EXPECT_EQ(windows_.Boxes(), (std::vector<RecordingWindowPort::Box>{
                                    {"Warning", "Unable to access nodelists", false}}));
    for (const std::string& command : modem.Commands())
        EXPECT_EQ(command.rfind("ATD", 0), std::string::npos) << command; // never dialled
}

TEST_F(CallDriverTest, SetupFailures)
{
    options_.modem.protocolModule = scratch_.File("missing.so");
    FakeModem modem;
    EXPECT_EQ(Call(modem), CallResult::SetupFailed);
    EXPECT_TRUE(Logged("Unable to initialize P.DLL"));
    EXPECT_EQ(windows_.Boxes(), ErrorBox("Unable to initialise P.DLL"));
    windows_.Clear();

    options_.modem.protocolModule = TW_ZMODEM_MODULE;
    settings_.configuration.modemComportString = "/nonexistent/tty";
    ApplySettings();
    EXPECT_EQ(CallSystem("2:280/1.0", 1, options_).result, CallResult::SetupFailed);
    EXPECT_TRUE(Logged("Unable to open /nonexistent/tty"));
    EXPECT_EQ(windows_.Boxes(), ErrorBox("Unable to open /nonexistent/tty"));
    EXPECT_TRUE(modem.Commands().empty());
}

TEST_F(CallDriverTest, NoCallWhenReceivedFilesCouldNotBeStored)
{
    for (std::string* directory :
         {&settings_.configuration.dirIncoming, &settings_.configuration.dirTemp}) {
        const std::string kept = *directory;
        *directory = scratch_.File("missing") + "/";
        ApplySettings();
        FakeModem modem;
        windows_.Clear();
        EXPECT_EQ(Call(modem), CallResult::SetupFailed);
        std::string text =
            "Directory " + *directory + " does not exist or cannot be written, no call";
        EXPECT_TRUE(Logged(text));
        EXPECT_EQ(windows_.Boxes(), ErrorBox(text.c_str()));
        EXPECT_TRUE(modem.Commands().empty());
        *directory = kept;
    }
}

TEST_F(CallDriverTest, PortLockedByARunningProcessOrWithoutALockDirectory)
{
    const std::string locks = scratch_.File("locks");
    std::filesystem::create_directory(locks);
    options_.modem.portLockDirectory = locks;
    FakeModem modem;
    const std::string lockFile = locks + "/" + PortLockName(modem.DevicePath());
    const std::string holder = std::to_string(::getppid());
    WriteWholeFile(lockFile, std::string(10 - holder.size(), ' ') + holder + "\n");
    const std::string text = "Unable to open " + modem.DevicePath() + ", port in use by process " +
                             holder + " (" + lockFile + ")";
    EXPECT_EQ(Call(modem), CallResult::SetupFailed);
    EXPECT_TRUE(Logged(text));
    EXPECT_EQ(windows_.Boxes(), ErrorBox(text.c_str()));
    EXPECT_TRUE(modem.Commands().empty());

    // Without a lock directory every call goes on in exclusive mode; the log says so once.
    options_.modem.portLockDirectory = scratch_.File("none");
    FakeModemOptions busy;
    busy.dialAnswer = DialAnswer::Busy;
    for (int call = 0; call < 2; ++call) {
        FakeModem free(busy);
        EXPECT_EQ(Call(free), CallResult::NoConnection);
    }
    const std::string line = "Unable to create a lock file in " + scratch_.File("none") +
                             ", the port is kept from other programs by exclusive mode only";
    const std::vector<std::string> lines = windows_.LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
}

// However the call ends, the port is given back; a box that waits for the user after a broken
// call comes once the line is free, the modem's own error while it is still held.
TEST_F(CallDriverTest, EveryEndingGivesThePortBack)
{
    const std::string locks = scratch_.File("locks");
    std::filesystem::create_directory(locks);
    options_.modem.portLockDirectory = locks;
    options_.modem.zmodemStartLimit = 500ms;
    struct Case {
        const char* name;
        FakeModemOptions modem;
        FakeRemote remote;
        CallResult result;
        const char* box; // none: no box
        bool heldAtBox;
    };
    FakeModemOptions busy;
    busy.dialAnswer = DialAnswer::Busy;
    FakeModemOptions broken;
    broken.commandAnswer = "ERROR";
    const Case cases[] = {
        {"busy", busy, {}, CallResult::NoConnection, nullptr, false},
        {"modem init", broken, {}, CallResult::LineNotReady, "Unable to initialize modem", true},
        {"handshake",
         {},
         [](RemoteLine& remote) {
             remote.Expect("\r");
             remote.Send(EmsiDatFrame(BossEmsiData(), true));
             remote.Drain(2s);
         },
         CallResult::HandshakeFailed,
         "Unable to complete EMSI handhsake session",
         false},
        {"no ZModem",
         {},
         [](RemoteLine& remote) {
             ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
             remote.Drain(5s);
         },
         CallResult::TransferNotStarted,
         "Timeout while waiting for ZModem sequence",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModem modem(c.modem, c.remote);
        const std::string lockFile = locks + "/" + PortLockName(modem.DevicePath());
        std::optional<bool> heldAtBox;
        windows_.OnBox([&](const RecordingWindowPort::Box&) {
            heldAtBox = std::filesystem::exists(lockFile);
        });
        windows_.Clear();
        EXPECT_EQ(Call(modem), c.result);
        EXPECT_FALSE(std::filesystem::exists(lockFile));
        if (c.box == nullptr) {
            EXPECT_TRUE(windows_.Boxes().empty());
            continue;
        }
        EXPECT_EQ(windows_.Boxes(), ErrorBox(c.box));
        EXPECT_EQ(heldAtBox, c.heldAtBox);
    }
    windows_.OnBox({});
}

TEST_F(CallDriverTest, HandshakeFailure)
{
    FakeModem modem({}, [](RemoteLine& remote) {
        remote.Expect("\r");
        remote.Send(EmsiDatFrame(BossEmsiData(), true));
        remote.Drain(2s);
    });
    EXPECT_EQ(Call(modem), CallResult::HandshakeFailed);
    EXPECT_TRUE(end_.remoteAddresses.empty());
    EXPECT_EQ(windows_.Boxes(), ErrorBox("Unable to complete EMSI handhsake session"));
}

TEST_F(CallDriverTest, HandshakeTimeLimit)
{
    options_.modem.handshakeLimit = 1s;
    FakeModem modem({}, [](RemoteLine& remote) {
        for (int i = 0; i < 40 && remote.Send("still here\r"); ++i)
            remote.Drain(100ms);
    });
    EXPECT_EQ(Call(modem), CallResult::HandshakeFailed);
    EXPECT_TRUE(Logged("EMSI: Timeout"));
}

TEST_F(CallDriverTest, UserAbortAfterTheConnection)
{
    FakeModem modem({}, [this](RemoteLine& remote) {
        ASSERT_TRUE(AnswerEmsi(remote, BossEmsiData("SECRET")));
        abort_ = true; // the user clicks while the call goes on
        // We hang up right after our batch, so rz may not get its last words out.
        (void)remote.Run({"rz", "-b", "-q"}, remoteDir_);
    });
    EXPECT_EQ(Call(modem), CallResult::UserAbort);
    EXPECT_TRUE(Logged("Stopped on request of the user"));
    EXPECT_EQ(ReadWholeFile(remoteDir_ + "/01180001.pkt"), std::string(3000, 'P'));
}

TEST_F(CallDriverTest, UserAbortWhileDialling)
{
    FakeModemOptions options;
    options.dialAnswer = DialAnswer::Silence;
    FakeModem modem(options);
    windows_.OnMessage([this](const RecordingWindowPort::Message& message) {
        if (message.message == WMP_LOG_LINE && message.text == "Waiting for a response")
            abort_ = true;
    });
    EXPECT_EQ(Call(modem), CallResult::NoConnection);
    EXPECT_TRUE(Logged("Modem response: No carrier"));
}

TEST(ChoosePhoneNumberTest, TakesTheNumberByTry)
{
    struct Case {
        int tries;
        const char* want;
    };
    const Case cases[] = {{1, "111"}, {2, "222"}, {3, "333"}, {4, "111"}, {0, "333"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tries);
        EXPECT_EQ(ChoosePhoneNumber("111|222|333", c.tries), c.want);
    }
    EXPECT_EQ(ChoosePhoneNumber("555", 7), "555");
}

TEST_F(CallDriverTest, FullCallAgainstIfcico)
{
    if (!IfcicoBoss::IsInstalled())
        GTEST_SKIP() << "ifcico is not installed";
    IfcicoBoss boss(scratch_.File("boss"));
    boss.QueueForPoint(std::string(500, 'N'), "bossfile.txt", std::string(20000, 'B'));
    int exitStatus = -1;
    FakeModem modem({}, [&](RemoteLine& remote) { exitStatus = boss.Answer(remote); });
    EXPECT_EQ(Call(modem), CallResult::Success);
    ASSERT_TRUE(modem.WaitForRemoteEnd(30s));
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(ReadWholeFile(boss.ProtectedInbound() + "01180001.pkt"), std::string(3000, 'P'));
    EXPECT_EQ(ReadWholeFile(boss.ProtectedInbound() + "attach.txt"), std::string(70000, 'A'));
    EXPECT_EQ(ReadWholeFile(incoming_ + "bossfile.txt"), std::string(20000, 'B'));
    // Its netmail arrives renamed to a packet name.
    bool packetArrived = false;
    for (const auto& entry : std::filesystem::directory_iterator(incoming_))
        packetArrived |= entry.path().extension() == ".pkt" &&
                         ReadWholeFile(entry.path().string()) == std::string(500, 'N');
    EXPECT_TRUE(packetArrived);
    EXPECT_TRUE(Logged("Addresses           : 2:280/1@fidonet"));
}
