// Moves a 200 MiB random file over loopback with binkd (32 KiB frames) as the boss and prints
// throughput and CPU time of our calling side and of a binkd point doing the same in the same
// run, as ratios: the boss sending, the point sending, and both at once.
//
// Usage: binkp_bench [work directory]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "binkd_peer.h"
#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/send_list.h"
#include "netmail/mail_queue.h"
#include "platform/recording_window_port.h"
#include "remote_line.h"
#include "scratch_dir.h"
#include "session/call_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFileSize = 200 * 1024 * 1024;
constexpr int kRuns = 5;
constexpr double kMiB = 1024.0 * 1024.0;

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

enum class Flow { Down, Up, Both };
const char* Name(Flow flow)
{
    switch (flow) {
    case Flow::Down: return "boss sends 200 MiB";
    case Flow::Up: return "point sends 200 MiB";
    case Flow::Both: return "both send 200 MiB at once";
    }
    return "";
}

double CpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void WriteRandomFile(const std::string& path)
{
    std::mt19937_64 generator(42);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < kFileSize; written += block.size() * 8) {
        for (auto& word : block)
            word = generator();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

class Bench {
public:
    explicit Bench(std::string work)
        : work_(std::move(work))
    {
        WriteRandomFile(work_ + "/down.bin");
        WriteRandomFile(work_ + "/up.bin");
        SetWindowPort(&windows_);
    }
    ~Bench() { SetWindowPort(nullptr); }

    Measure Ours(Flow flow)
    {
        const std::string root = Fresh("ours");
        BinkdBoss boss(root + "/boss", "oblksize 32767");
        if (!StartBoss(boss, flow))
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
        if (flow != Flow::Down) {
            MailQueuePacket packet{};
            SetField(packet.bossAddressString, "2:280/1.0");
            packet.pktName = work_ + "/up.bin";
            packet.reqName = root + "/none.req";
            packet.filName = root + "/none.fil";
            MailQueue().Add(packet);
        }
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const Clock::time_point start = Clock::now();
        CallResult result = CallSystem("2:280/1.0", 1).result;
        Measure measure;
        measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        measure.cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
        measure.ok = result == CallResult::Success &&
                     Arrived(flow, root + "/in/down.bin", boss.SecureInbound() + "up.bin");
        MailQueue().DeleteAll();
        return measure;
    }

    Measure Binkd(Flow flow)
    {
        const std::string root = Fresh("binkd");
        BinkdBoss boss(root + "/boss", "oblksize 32767");
        if (!StartBoss(boss, flow))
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
            << "node 2:280/1@fidonet 127.0.0.1:" << boss.Port() << " " << BinkdBoss::kPassword
            << "\n";
        if (flow != Flow::Down)
            std::ofstream(point + "/outbound/01180001.flo") << work_ << "/up.bin\n";
        const Clock::time_point start = Clock::now();
        pid_t child = ::fork();
        if (child == 0) {
            const std::string config = point + "/binkd.cfg";
            ::execl(BinkdBoss::kProgram, BinkdBoss::kProgram, "-p", "-P", "2:280/1", "-q", "-r",
                    config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        Measure measure;
        measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        measure.cpuSeconds = CpuSeconds(usage);
        measure.ok = ReadWholeFile(point + "/log/binkd.log").find("done (to 2:280/1@fidonet, OK") !=
                         std::string::npos &&
                     Arrived(flow, point + "/inbound/down.bin", boss.SecureInbound() + "up.bin");
        return measure;
    }

private:
    // The boss, with the file for the point queued when the flow asks for it.
    bool StartBoss(BinkdBoss& boss, Flow flow) const
    {
        if (flow != Flow::Up)
            std::ofstream(boss.Root() + "/outbound/01180001.pnt/00000005.flo")
                << work_ << "/down.bin\n";
        return boss.Start();
    }

    std::string Fresh(const std::string& name)
    {
        const std::string root = work_ + "/" + name;
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        return root;
    }

    static bool Arrived(Flow flow, const std::string& down, const std::string& up)
    {
        auto complete = [](const std::string& path) {
            std::error_code error;
            return std::filesystem::file_size(path, error) == kFileSize;
        };
        return (flow == Flow::Up || complete(down)) && (flow == Flow::Down || complete(up));
    }

    std::string work_;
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
    if (!BinkdBoss::IsInstalled()) {
        std::fprintf(stderr, "binkd is not installed (scripts/install-deps.sh)\n");
        return 1;
    }
    ScratchDir scratch;
    const std::string work = argc > 1 ? argv[1] : scratch.Path();
    std::filesystem::create_directories(work);
    WorkingDirectoryScope inWork(work); // tw.log lands there
    Bench bench(work);
    bool allOk = true;
    std::printf("%-28s %10s %10s %10s %10s %8s %8s\n", "case (median of 5)", "ours MB/s",
                "binkd MB/s", "ours CPU", "binkd CPU", "speed", "CPU");
    for (Flow flow : {Flow::Down, Flow::Up, Flow::Both}) {
        std::vector<double> ourRate, binkdRate, ourCpu, binkdCpu;
        const double bytes = static_cast<double>(kFileSize) * (flow == Flow::Both ? 2 : 1);
        for (int run = 0; run < kRuns; ++run) {
            Measure ours = bench.Ours(flow);
            Measure theirs = bench.Binkd(flow);
            allOk = allOk && ours.ok && theirs.ok;
            ourRate.push_back(bytes / 1e6 / ours.seconds);
            binkdRate.push_back(bytes / 1e6 / theirs.seconds);
            ourCpu.push_back(ours.cpuSeconds);
            binkdCpu.push_back(theirs.cpuSeconds);
            std::fprintf(
                stderr, "  %s run %d: ours %.2f s %.2f CPU s%s, binkd %.2f s %.2f CPU s%s\n",
                Name(flow), run + 1, ours.seconds, ours.cpuSeconds, ours.ok ? "" : " FAILED",
                theirs.seconds, theirs.cpuSeconds, theirs.ok ? "" : " FAILED");
        }
        const double ourMbps = Median(ourRate), binkdMbps = Median(binkdRate);
        const double ourCpuPerMib = Median(ourCpu) / (bytes / kMiB);
        const double binkdCpuPerMib = Median(binkdCpu) / (bytes / kMiB);
        std::printf("%-28s %10.1f %10.1f %9.2fs %9.2fs %7.2fx %7.2fx\n", Name(flow), ourMbps,
                    binkdMbps, Median(ourCpu), Median(binkdCpu), ourMbps / binkdMbps,
                    ourCpuPerMib / binkdCpuPerMib);
    }
    std::printf("speed: our MB/s over binkd's (>= 1 is the target); CPU: our CPU per MiB over "
                "binkd's (<= 1 is the target)\n");
    return allOk ? 0 : 1;
}
