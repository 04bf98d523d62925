#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/flow_file.h"
#include "outbound/outbound_scan.h"
#include "outbound/system_outbound.h"
#include "scratch_dir.h"

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

struct Outbound {
    ScratchDir scratch;
    WorkingDirectoryScope work{scratch.Path()};
    BsoRoot root;
    std::string temp;
    Outbound()
    {
        root = {scratch.File("out"), 2};
        temp = scratch.File("temp");
        std::filesystem::create_directories(root.directory);
        std::filesystem::create_directories(temp);
    }
    std::string Out(const std::string& name) const { return root.directory + "/" + name; }
};

const NetAddress kBoss{2, 280, 1, 0};

} // namespace

TEST(BsoNames, SystemPathsFollowTheZoneAndPointLayout)
{
    BsoRoot root{"/o/out", 2};
    EXPECT_EQ(SystemBasePath(root, {2, 280, 1, 0}), "/o/out/01180001");
    EXPECT_EQ(SystemBasePath(root, {2, 5020, 100, 0}), "/o/out/139c0064");
    EXPECT_EQ(SystemBasePath(root, {1, 280, 1, 0}), "/o/out.001/01180001");
    EXPECT_EQ(SystemBasePath(root, {2, 280, 1, 5}), "/o/out/01180001.pnt/00000005");
    EXPECT_EQ(SystemBasePath(root, {4095, 1, 1, 0}), "/o/out.fff/00010001");
}

TEST(BsoNames, NamesTellKindFlavourAndSystem)
{
    struct Case {
        const char* name;
        BsoFileKind kind;
        Flavour flavour;
    };
    const Case cases[] = {
        {"01180001.out", BsoFileKind::Packet, Flavour::Normal},
        {"01180001.CUT", BsoFileKind::Packet, Flavour::Crash},
        {"01180001.hut", BsoFileKind::Packet, Flavour::Hold},
        {"01180001.flo", BsoFileKind::FlowFile, Flavour::Normal},
        {"01180001.ilo", BsoFileKind::FlowFile, Flavour::Immediate},
        {"01180001.dlo", BsoFileKind::FlowFile, Flavour::Direct},
        {"01180001.req", BsoFileKind::Request, Flavour::Normal},
        {"01180001.bsy", BsoFileKind::Other, Flavour::Normal},
        {"01180001.xut", BsoFileKind::Other, Flavour::Normal},
        {"0118000g.out", BsoFileKind::Other, Flavour::Normal},
        {"0118001.out", BsoFileKind::Other, Flavour::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BsoName name = ParseBsoName(c.name);
        EXPECT_EQ(name.kind, c.kind);
        if (c.kind == BsoFileKind::Other)
            continue;
        EXPECT_EQ(name.flavour, c.flavour);
        EXPECT_EQ(name.net, 0x118);
        EXPECT_EQ(name.node, 1);
    }
}

TEST(FlowFile, PrefixesSayWhatToDo)
{
    std::vector<FlowLine> lines =
        ParseFlowFile("^/o/a.su0\r\n-/o/b\n#/o/c\n~/o/d\n!/o/e\n/o/with blank\n\n");
    ASSERT_EQ(lines.size(), 6u);
    const FlowAction want[] = {
        FlowAction::SendAndDelete, FlowAction::SendAndDelete, FlowAction::SendAndTruncate,
        FlowAction::Skip,          FlowAction::Skip,          FlowAction::Send};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].action, want[i]) << i;
    EXPECT_EQ(lines[0].path, "/o/a.su0");
    EXPECT_EQ(lines[5].path, "/o/with blank");
    EXPECT_EQ(FormatFlowLine(lines[0]), "^/o/a.su0\n");
    EXPECT_EQ(FormatFlowLine(lines[5]), "/o/with blank\n");
}

// Each flow line's file, sent or not, and what is left of it and of the flow file afterwards.
TEST(SystemOutbound, SettlesExactlyTheConfirmedFilesAsTheirPrefixesSay)
{
    struct Case {
        const char* name;
        const char* prefix;
        bool sent;
        bool fileLeft;
        const char* contentLeft; // of the file, when left
        bool lineLeft;
    };
    const Case cases[] = {
        {"delete_sent", "^", true, false, "", false},
        {"dash_sent", "-", true, false, "", false},
        {"truncate_sent", "#", true, true, "", false},
        {"plain sent", "", true, true, "data", false},
        {"delete_unsent", "^", false, true, "data", true},
        {"truncate_unsent", "#", false, true, "data", true},
        {"skipped", "~", false, true, "data", true},
    };
    Outbound outbound;
    std::string flow;
    std::set<std::string> sent;
    for (const Case& c : cases) {
        WriteWholeFile(outbound.Out(c.name), "data");
        flow += std::string(c.prefix) + outbound.Out(c.name) + "\n";
        if (c.sent)
            sent.insert(outbound.Out(c.name));
    }
    flow += "^" + outbound.Out("missing") + "\n";
    WriteWholeFile(outbound.Out("01180001.flo"), flow);

    SystemOutbound system;
    ASSERT_EQ(system.Open(outbound.root, kBoss, outbound.temp), SystemOutbound::Opened::Ready);
    EXPECT_TRUE(Exists(outbound.Out("01180001.bsy")));
    std::vector<std::string> offered = system.FilesToSend();
    for (const Case& c : cases) {
        bool isOffered =
            std::find(offered.begin(), offered.end(), outbound.Out(c.name)) != offered.end();
        EXPECT_EQ(isOffered, std::string(c.prefix) != "~") << c.name;
    }
    EXPECT_EQ(std::count(offered.begin(), offered.end(), outbound.Out("missing")), 0);

    system.Settle([&](std::string_view path) { return sent.count(std::string(path)) != 0; }, false);
    EXPECT_FALSE(Exists(outbound.Out("01180001.bsy")));
    std::string left = ReadWholeFile(outbound.Out("01180001.flo"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exists(outbound.Out(c.name)), c.fileLeft);
        if (c.fileLeft) {
            EXPECT_EQ(ReadWholeFile(outbound.Out(c.name)), c.contentLeft);
        }
        EXPECT_EQ(left.find(outbound.Out(c.name) + "\n") != std::string::npos, c.lineLeft);
    }
    EXPECT_EQ(left.find("missing"), std::string::npos);
}

TEST(SystemOutbound, PacketsGoUnderFreshPacketNamesAndTheSameFileOnce)
{
    Outbound outbound;
    WriteWholeFile(outbound.Out("01180001.cut"), "crash packet");
    WriteWholeFile(outbound.Out("01180001.hut"), "hold packet");
    WriteWholeFile(outbound.Out("bundle.su0"), "bundle");
    WriteWholeFile(outbound.Out("01180001.flo"),
                   "^" + outbound.Out("bundle.su0") + "\n" + outbound.Out("bundle.su0") + "\n");
    WriteWholeFile(outbound.Out("01180001.req"), "FILES\n");
    WriteWholeFile(outbound.Out("01180002.out"), "another system's");

    SystemOutbound system;
    ASSERT_EQ(system.Open(outbound.root, kBoss, outbound.temp), SystemOutbound::Opened::Ready);
    std::vector<std::string> offered = system.FilesToSend();
    ASSERT_EQ(offered.size(), 4u); // two packets, the bundle once, the request
    std::vector<std::string> packets;
    for (const std::string& path : offered) {
        if (path.starts_with(outbound.temp + "/")) {
            std::string name = path.substr(outbound.temp.size() + 1);
            EXPECT_EQ(name.size(), 12u);
            EXPECT_TRUE(name.ends_with(".pkt")) << name;
            packets.push_back(path);
        }
    }
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_NE(packets[0], packets[1]);

    // Only the first packet and the request went whole.
    std::string first = packets[0];
    std::string firstContent = ReadWholeFile(first);
    system.Settle(
        [&](std::string_view path) {
            return path == first || path == outbound.Out("01180001.req");
        },
        false);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(packets[1]));
    const std::string sentPacket = firstContent == "crash packet" ? "01180001.cut" : "01180001.hut";
    const std::string keptPacket = firstContent == "crash packet" ? "01180001.hut" : "01180001.cut";
    EXPECT_FALSE(Exists(outbound.Out(sentPacket)));
    EXPECT_TRUE(Exists(outbound.Out(keptPacket)));
    EXPECT_FALSE(Exists(outbound.Out("01180001.req")));
    EXPECT_TRUE(Exists(outbound.Out("bundle.su0")));
    EXPECT_EQ(ReadWholeFile(outbound.Out("01180001.flo")),
              "^" + outbound.Out("bundle.su0") + "\n" + outbound.Out("bundle.su0") + "\n");
    EXPECT_TRUE(Exists(outbound.Out("01180002.out")));
}

TEST(SystemOutbound, FlowFilesLeftWithNothingToSendAreRemoved)
{
    Outbound outbound;
    WriteWholeFile(outbound.Out("bundle.mo1"), "bundle");
    WriteWholeFile(outbound.Out("01180001.flo"), "^" + outbound.Out("bundle.mo1") + "\n");
    WriteWholeFile(outbound.Out("01180001.clo"), ""); // a poll request
    {
        SystemOutbound broken;
        ASSERT_EQ(broken.Open(outbound.root, kBoss, outbound.temp), SystemOutbound::Opened::Ready);
        broken.Settle([](std::string_view) { return false; }, false);
    }
    EXPECT_TRUE(Exists(outbound.Out("01180001.flo")));
    EXPECT_TRUE(Exists(outbound.Out("01180001.clo"))); // the call did not complete
    SystemOutbound whole;
    ASSERT_EQ(whole.Open(outbound.root, kBoss, outbound.temp), SystemOutbound::Opened::Ready);
    whole.Settle([](std::string_view) { return true; }, true);
    EXPECT_FALSE(Exists(outbound.Out("01180001.flo")));
    EXPECT_FALSE(Exists(outbound.Out("01180001.clo")));
    EXPECT_FALSE(Exists(outbound.Out("bundle.mo1")));
}

TEST(BusyFlag, AnotherLiveHolderKeepsItAndAStaleOneIsCleaned)
{
    Outbound outbound;
    const std::string base = outbound.Out("01180001");
    WriteWholeFile(outbound.Out("01180001.out"), "packet");
    WriteWholeFile(base + ".bsy", std::to_string(::getppid()) + "\n"); // alive
    SystemOutbound blocked;
    EXPECT_EQ(blocked.Open(outbound.root, kBoss, outbound.temp), SystemOutbound::Opened::Busy);
    EXPECT_TRUE(blocked.FilesToSend().empty());
    EXPECT_TRUE(Exists(base + ".bsy"));

    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0); // a process number that is gone now
    WriteWholeFile(base + ".bsy", std::to_string(child) + "\n");
    BusyFlag flag;
    EXPECT_EQ(flag.Take(base), BusyFlag::Result::Taken);
    EXPECT_EQ(ReadWholeFile(base + ".bsy"), std::to_string(::getpid()) + "\n");
    BusyFlag second;
    EXPECT_EQ(second.Take(base), BusyFlag::Result::HeldByOther);
    flag.Release();
    EXPECT_FALSE(Exists(base + ".bsy"));

    WriteWholeFile(base + ".bsy", std::to_string(::getppid()) + "\n");
    struct timespec old[2] = {{std::time(nullptr) - 13 * 3600, 0},
                              {std::time(nullptr) - 13 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (base + ".bsy").c_str(), old, 0), 0);
    EXPECT_EQ(flag.Take(base), BusyFlag::Result::Taken);
}

TEST(OutboundScan, FindsEveryZoneAndPointAndSkipsHoldMail)
{
    Outbound outbound;
    std::filesystem::create_directories(outbound.root.directory + ".001");
    std::filesystem::create_directories(outbound.Out("01180001.pnt"));
    WriteWholeFile(outbound.Out("01180001.out"), "normal");
    WriteWholeFile(outbound.Out("01180002.hut"), "hold");
    WriteWholeFile(outbound.Out("01180003.hlo"), ""); // poll request, even on hold
    WriteWholeFile(outbound.Out("01180001.pnt/00000007.cut"), "to a point");
    WriteWholeFile(outbound.root.directory + ".001/00010002.dlo", "/x\n");
    WriteWholeFile(outbound.Out("notes.txt"), "not outbound");

    std::vector<OutboundItem> items = ListOutbound(outbound.root);
    EXPECT_EQ(items.size(), 5u);
    std::vector<NetAddress> systems = SystemsWithOutboundMail(outbound.root);
    std::vector<NetAddress> want = {{1, 1, 2, 0}, {2, 280, 1, 0}, {2, 280, 1, 7}, {2, 280, 3, 0}};
    EXPECT_EQ(systems, want);
}
