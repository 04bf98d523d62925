// Times our scan and pack of a netmail directory against crashmail's own SCAN of the same
// messages, in the same run. Usage: netmail_bench [count...] (default 5000 50000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "netmail/netmail_scan.h"
#include "netmail/stored_message.h"
#include "platform/window_port.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Lets the logic run without windows and without keeping what it reports.
class DiscardingWindowPort : public WindowPort {
public:
    void Send(Window, WindowMessage, std::string_view) override {}
    void Post(Window, WindowMessage) override {}
    void ShowBox(BoxKind, std::string_view, std::string_view) override {}
    bool AskYesNo(std::string_view, std::string_view) override { return true; }
};

const NetAddress kPoint{2, 280, 1, 5};
const NetAddress kBosses[] = {{2, 280, 1, 0}, {2, 281, 1, 0}, {2, 282, 1, 0}};

std::string MessageBytes(unsigned number)
{
    const NetAddress& boss = kBosses[number % 3];
    NetAddress destination{boss.zone, boss.net, static_cast<std::uint16_t>(2 + number % 50),
                           static_cast<std::uint16_t>(number % 4)};
    MessageHeader header{};
    SetField(header.fromUserName, "Point User");
    SetField(header.toUserName, "Some Sysop " + std::to_string(number % 97));
    SetField(header.subject, "Benchmark message number " + std::to_string(number));
    SetField(header.dateTime, "16 Dec 26  05:29:48");
    header.origNet = kPoint.net;
    header.origNode = kPoint.node;
    header.destNet = destination.net;
    header.destNode = destination.node;
    header.attribute = MSG_PRIVATE | MSG_LOCAL;
    MessageHeaderBytes bytes = EncodeMessageHeader(header);
    std::string content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    char kludges[200];
    std::snprintf(kludges, sizeof kludges,
                  "\x01INTL %u:%u/%u %u:%u/%u\r\x01"
                  "FMPT %u\r\x01TOPT %u\r\x01MSGID: "
                  "%u:%u/%u.%u %08x\r",
                  destination.zone, destination.net, destination.node, kPoint.zone, kPoint.net,
                  kPoint.node, kPoint.point, destination.point, kPoint.zone, kPoint.net,
                  kPoint.node, kPoint.point, number);
    content += kludges;
    while (content.size() < 430)
        content += "The quick brown fox jumps over the lazy dog.\r";
    return content;
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

Settings BenchSettings(const std::string& root)
{
    Settings settings{};
    settings.configuration.dirNetmail = root + "ours/";
    settings.configuration.dirTemp = root + "temp/";
    for (std::size_t i = 0; i < 3; ++i) {
        BossInfo& boss = settings.bossTable[i];
        SetField(boss.bossName, "Boss " + std::to_string(i + 1));
        boss.bossAddress = kBosses[i];
        boss.pointAddress = kPoint;
        SetField(boss.bossAddressString, FormatNetAddress(kBosses[i]));
        SetField(boss.pointAddressString, FormatNetAddress(kPoint));
        SetField(boss.routeTo, "2:" + std::to_string(kBosses[i].net) + "/*");
    }
    return settings;
}

std::string CrashmailConfig(const std::string& root)
{
    std::string config = "SYSOP \"Point User\"\nLOGFILE \"" + root + "crashmail.log\"\n" +
                         "LOGLEVEL 4\nDUPEFILE \"" + root + "dupes\" 10000\nDUPEMODE BAD\n" +
                         "DEFAULTZONE 2\nINBOUND \"" + root + "in\"\nOUTBOUND \"" + root +
                         "out\"\nTEMPDIR \"" + root + "tmp\"\nCREATEPKTDIR \"" + root +
                         "tmp\"\nPACKETDIR \"" + root + "out\"\nSTATSFILE \"" + root +
                         "stats\"\nFORCEINTL\nAKA 2:280/1.5\nDOMAIN \"FidoNet\"\n";
    for (const NetAddress& boss : kBosses) {
        std::string text = FormatNetAddress(boss);
        config += "NODE " + text + " \"\" \"\"\n";
        config += "ROUTE \"2:" + std::to_string(boss.net) + "/*.*\" \"" + text + "\" 2:280/1.5\n";
    }
    config += "NETMAIL \"NETMAIL\" 2:280/1.5 MSG \"" + root + "theirs\"\n";
    config += "AREA \"BAD\" 2:280/1.5 MSG \"" + root + "bad\"\n";
    return config;
}

constexpr int kRounds = 5;

struct Run {
    double seconds = 1e9;
    long peakKb = 0;
    int exitCode = -1;
};

Run Better(const Run& a, const Run& b) { return b.seconds < a.seconds ? b : a; }

// Message files are named from 2 on: crashmail keeps 1.msg for itself.
void WriteMessages(const std::string& dir, unsigned count)
{
    for (unsigned n = 1; n <= count; ++n)
        WriteFile(dir + std::to_string(n + 1) + ".msg", MessageBytes(n));
}

Run RunChild(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Child mode: one scan and pack of root, as the program does it.
int ScanOnce(const std::string& root)
{
    DiscardingWindowPort port;
    SetWindowPort(&port);
    ReplaceSettings(BenchSettings(root));
    fs::current_path(root);
    MainPackNetmail();
    return 0;
}

std::uintmax_t DirectoryBytes(const std::string& dir, const std::string& extension)
{
    std::uintmax_t total = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == extension)
            total += entry.file_size();
    }
    return total;
}

void Measure(unsigned count, const std::string& self)
{
    // Short: the netmail directory setting holds at most 32 characters.
    std::string root = "/tmp/twb" + std::to_string(count) + "-" + std::to_string(::getpid()) + "/";
    for (const char* dir : {"ours", "theirs", "temp", "in", "out", "tmp", "bad"})
        fs::create_directories(root + dir);
    WriteMessages(root + "ours/", count);
    WriteFile(root + "crashmail.prefs", CrashmailConfig(root));

    // Best of five for both, on a warm page cache; crashmail marks what it exported as sent, so
    // it gets a fresh copy each round.
    Run ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        WriteMessages(root + "theirs/", count);
        std::error_code ignored;
        fs::remove_all(root + "out", ignored);
        fs::create_directories(root + "out");
        ::sync();
        ours = Better(ours, RunChild({self, "--scan", root}));
        theirs =
            Better(theirs, RunChild({"crashmail", "SETTINGS", root + "crashmail.prefs", "SCAN"}));
    }
    std::printf(
        "%6u messages (best of %d): ours %.3f s (%ld KB peak, %ju KB packets)  crashmail %.3f s "
        "(%ld KB peak, %ju KB out, exit %d)  ratio %.2f  ours per message %.1f us\n",
        count, kRounds, ours.seconds, ours.peakKb, DirectoryBytes(root + "temp", ".pkt") / 1024,
        theirs.seconds, theirs.peakKb, DirectoryBytes(root + "out", ".out") / 1024, theirs.exitCode,
        ours.seconds / theirs.seconds, ours.seconds * 1e6 / count);
    std::fflush(stdout);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--scan")
        return ScanOnce(argv[2]);
    std::vector<unsigned> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
    if (counts.empty())
        counts = {5000, 50000};
    std::string self = fs::read_symlink("/proc/self/exe").string();
    for (unsigned count : counts)
        Measure(count, self);
    return 0;
}
