// Calls binkd (32 KiB frames) as the boss over loopback and prints throughput and CPU time of our
// calling side and of a binkd point (the same frame size) doing the same in the same run, as
// ratios: large files, many small files and empty sessions, each way.
//
// Usage: binkp_bench [--runs N] [--only TEXT] [work directory]
//   --runs N     runs of each case, the median counts (default 3)
//   --only TEXT  only the cases whose name contains TEXT

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "binkd_peer.h"
#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/send_list.h"
#include "netmail/mail_queue.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"
#include "session/call_driver.h"
#include "session/transfer_message.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kKiB = 1024;
constexpr const char* kFrameSize = "oblksize 32767";

enum class Flow { Down, Up, Both, None };

struct Case {
    const char* name;
    Flow flow;
    int files;        // each way it flows
    std::size_t size; // of each file
    int sessions = 1; // calls one after the other
};

const Case kCases[] = {
    {"boss sends 200 MiB", Flow::Down, 1, 200 * kKiB* kKiB},
    {"point sends 200 MiB", Flow::Up, 1, 200 * kKiB* kKiB},
    {"both send 200 MiB at once", Flow::Both, 1, 200 * kKiB* kKiB},
    {"boss sends 100 x 10 KiB", Flow::Down, 100, 10 * kKiB},
    {"point sends 100 x 10 KiB", Flow::Up, 100, 10 * kKiB},
    {"boss sends 1000 x 1 KiB", Flow::Down, 1000, kKiB},
    {"20 empty sessions", Flow::None, 0, 0, 20},
};

bool Sends(Flow flow, bool boss)
{
    return flow == Flow::Both || flow == (boss ? Flow::Down : Flow::Up);
}

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

double CpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void WriteRandomFile(const std::string& path, std::size_t size, std::uint64_t seed)
{
    std::mt19937_64 generator(seed);
    std::vector<std::uint64_t> block(std::min<std::size_t>(size / 8 + 1, 1 << 17));
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < size;) {
        for (auto& word : block)
            word = generator();
        const std::size_t part = std::min(size - written, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(part));
        written += part;
    }
}

// The files of one case and one way, written once: "down" for the boss's, "up" for the point's.
std::vector<std::string> MakeFiles(const std::string& directory, const Case& c, std::uint64_t seed)
{
    std::filesystem::create_directories(directory);
    std::vector<std::string> paths;
    for (int i = 0; i < c.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.bin", i);
        paths.push_back(directory + name);
        WriteRandomFile(paths.back(), c.size, seed + static_cast<std::uint64_t>(i));
    }
    return paths;
}

// A flow file naming the files as they are, none deleted after sending.
void WriteFlowFile(const std::string& path, const std::vector<std::string>& files)
{
    std::ofstream flow(path);
    for (const std::string& file : files)
        flow << file << "\n";
}

// Whether every file arrived in directory whole.
bool Arrived(const std::string& directory, const Case& c)
{
    int whole = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file() && entry.file_size() == c.size &&
            entry.path().extension() == ".bin")
            ++whole;
    }
    return whole == c.files;
}

class Bench {
public:
    explicit Bench(std::string work)
        : work_(std::move(work))
    {
        SetWindowPort(&windows_);
        SetTransferEcho(TransferEcho::LogOnly); // the log file has them, as binkd's has its own
    }
    ~Bench() { SetWindowPort(nullptr); }

    void Prepare(const Case& c)
    {
        const std::string files = work_ + "/files";
        std::filesystem::remove_all(files);
        down_ =
            Sends(c.flow, true) ? MakeFiles(files + "/down", c, 42) : std::vector<std::string>{};
        up_ = Sends(c.flow, false) ? MakeFiles(files + "/up", c, 4242) : std::vector<std::string>{};
    }

    Measure Ours(const Case& c)
    {
        const std::string root = Fresh("ours");
        BinkdBoss boss(root + "/boss", kFrameSize);
        if (!StartBoss(boss))
            return {};
        Settings settings{};
        settings.configuration.dirIncoming = root + "/in/";
        std::filesystem::create_directories(root + "/in");
        SetField(settings.configuration.nodeName, "Bench Point");
        BossInfo& slot = settings.bossTable[0];
        SetField(slot.bossName, "Bench Boss");
        SetField(slot.bossAddressString, "2:280/1.0");
        SetField(slot.pointAddressString, "2:280/1.5");
        SetField(slot.passwordSession, BinkdBoss::kPassword);
        slot.bossPhone = boss.Number();
        ReplaceSettings(settings);
        MailQueue().DeleteAll();
        SendList().DeleteAll();
        if (!up_.empty()) {
            MailQueuePacket packet{};
            SetField(packet.bossAddressString, "2:280/1.0");
            packet.pktName = up_.front();
            packet.reqName = root + "/none.req";
            packet.filName = root + "/up.fil";
            WriteFlowFile(packet.filName, std::vector<std::string>(up_.begin() + 1, up_.end()));
            MailQueue().Add(packet);
        }
        Measure measure;
        bool called = true;
        for (int session = 0; session < c.sessions; ++session) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            const Clock::time_point start = Clock::now();
            called = CallSystem("2:280/1.0", 1).result == CallResult::Success && called;
            measure.seconds += std::chrono::duration<double>(Clock::now() - start).count();
            getrusage(RUSAGE_SELF, &after);
            measure.cpuSeconds += CpuSeconds(after) - CpuSeconds(before);
            AwaitBossIdle(boss);
        }
        measure.ok =
            called && Arrived(root + "/in", Down(c)) && Arrived(boss.SecureInbound(), Up(c));
        MailQueue().DeleteAll();
        return measure;
    }

    Measure Binkd(const Case& c)
    {
        const std::string root = Fresh("binkd");
        BinkdBoss boss(root + "/boss", kFrameSize);
        if (!StartBoss(boss))
            return {};
        const std::string point = root + "/point";
        for (const char* directory : {"inbound", "insecure", "temp", "outbound", "log"})
            std::filesystem::create_directories(point + "/" + directory);
        std::ofstream(point + "/binkd.cfg")
            << "log " << point << "/log/binkd.log\nloglevel 2\nconlog 0\n"
            << "domain fidonet " << point << "/outbound 2\naddress 2:280/1.5@fidonet\n"
            << "sysname \"Bench Point\"\nsysop \"Bench\"\nlocation \"Loopback\"\n"
            << "nodeinfo 115200,TCP,BINKP\ninbound " << point << "/inbound\n"
            << "inbound-nonsecure " << point << "/insecure\ntemp-inbound " << point << "/temp\n"
            << kFrameSize << "\n"
            << "node 2:280/1@fidonet 127.0.0.1:" << boss.Port() << " " << BinkdBoss::kPassword
            << "\n";
        if (!up_.empty())
            WriteFlowFile(point + "/outbound/01180001.flo", up_);
        const std::string config = point + "/binkd.cfg";
        Measure measure;
        measure.ok = true;
        for (int session = 0; session < c.sessions; ++session) {
            const Clock::time_point start = Clock::now();
            pid_t child = ::fork();
            if (child == 0) {
                ::execl(BinkdBoss::kProgram, BinkdBoss::kProgram, "-p", "-P", "2:280/1", "-q", "-r",
                        config.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            rusage usage{};
            ::wait4(child, &status, 0, &usage);
            measure.seconds += std::chrono::duration<double>(Clock::now() - start).count();
            measure.cpuSeconds += CpuSeconds(usage);
            measure.ok = measure.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            AwaitBossIdle(boss);
        }
        const std::string log = ReadWholeFile(point + "/log/binkd.log");
        std::size_t done = 0;
        for (std::size_t at = 0;
             (at = log.find("done (to 2:280/1@fidonet, OK", at)) != std::string::npos; ++at)
            ++done;
        measure.ok = measure.ok && done == static_cast<std::size_t>(c.sessions) &&
                     Arrived(point + "/inbound", Down(c)) && Arrived(boss.SecureInbound(), Up(c));
        return measure;
    }

private:
    // The case as far as one way goes: no files when nothing flows that way.
    static Case Down(const Case& c) { return Sends(c.flow, true) ? c : Case{c.name, c.flow, 0, 0}; }
    static Case Up(const Case& c) { return Sends(c.flow, false) ? c : Case{c.name, c.flow, 0, 0}; }

    bool StartBoss(BinkdBoss& boss) const
    {
        if (!down_.empty()) {
            std::filesystem::create_directories(boss.Root() + "/outbound/01180001.pnt");
            WriteFlowFile(boss.Root() + "/outbound/01180001.pnt/00000005.flo", down_);
        }
        return boss.Start();
    }

    // The boss's side of a session ends a little after ours; until it has, the next call would
    // find the point busy.
    static void AwaitBossIdle(const BinkdBoss& boss)
    {
        const std::string busy = boss.Root() + "/outbound/01180001.pnt/00000005.bsy";
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (std::filesystem::exists(busy) && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::string Fresh(const std::string& name)
    {
        const std::string root = work_ + "/" + name;
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        return root;
    }

    std::string work_;
    std::vector<std::string> down_, up_;
    RecordingWindowPort windows_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 3;
    std::string only, workArgument;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            workArgument = argument;
    }
    if (!BinkdBoss::IsInstalled()) {
        std::fprintf(stderr, "binkd is not installed (scripts/install-deps.sh)\n");
        return 1;
    }
    ScratchDir scratch;
    const std::string work = workArgument.empty() ? scratch.Path() : workArgument;
    std::filesystem::create_directories(work);
    WorkingDirectoryScope inWork(work); // tw.log lands there
    Bench bench(work);
    bool allOk = true;
    std::printf("%-28s %10s %10s %10s %10s %8s %8s\n",
                ("case (median of " + std::to_string(runs) + ")").c_str(), "ours MB/s",
                "binkd MB/s", "ours CPU", "binkd CPU", "speed", "CPU");
    for (const Case& c : kCases) {
        if (std::string(c.name).find(only) == std::string::npos)
            continue;
        bench.Prepare(c);
        std::vector<double> ourSeconds, binkdSeconds, ourCpu, binkdCpu;
        for (int run = 0; run < runs; ++run) {
            Measure ours = bench.Ours(c);
            Measure theirs = bench.Binkd(c);
            allOk = allOk && ours.ok && theirs.ok;
            ourSeconds.push_back(ours.seconds);
            binkdSeconds.push_back(theirs.seconds);
            ourCpu.push_back(ours.cpuSeconds);
            binkdCpu.push_back(theirs.cpuSeconds);
            std::fprintf(stderr,
                         "  %s run %d: ours %.3f s %.3f CPU s%s, binkd %.3f s %.3f CPU s%s\n",
                         c.name, run + 1, ours.seconds, ours.cpuSeconds, ours.ok ? "" : " FAILED",
                         theirs.seconds, theirs.cpuSeconds, theirs.ok ? "" : " FAILED");
        }
        // Both sides move the same bytes, so the ratios of time and CPU are those per MiB; an
        // empty session moves none and shows MB/s as 0.
        const double megabytes =
            static_cast<double>(c.size) * c.files * (c.flow == Flow::Both ? 2 : 1) / 1e6;
        const double ours = Median(ourSeconds), theirs = Median(binkdSeconds);
        std::printf("%-28s %10.1f %10.1f %9.3fs %9.3fs %7.2fx %7.2fx\n", c.name, megabytes / ours,
                    megabytes / theirs, Median(ourCpu), Median(binkdCpu), theirs / ours,
                    Median(ourCpu) / Median(binkdCpu));
        std::fflush(stdout);
    }
    std::printf("speed: binkd's time over ours (>= 1 is the target); CPU: our CPU per MiB (per "
                "session when empty) over binkd's (<= 1 is the target)\n");
    return allOk ? 0 : 1;
}
