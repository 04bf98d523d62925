// Moves a 20 MiB random file over one pseudo-terminal pair and prints throughput and CPU time of
// our engine and of lrzsz in every pairing, as ratios to sz -> rz measured in the same run.
// With --paced it sends a 256 KiB file over a relay that paces the line at 33,600 bit/s; with
// --noisy a 2 MiB file over a relay that flips random bits, at several error rates.
//
// Usage: zmodem_bench [--paced | --noisy] [work directory]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "directory_callbacks.h"
#include "line.h"
#include "zmodem.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kFileSize = 20 * 1024 * 1024;
constexpr std::size_t kPacedFileSize = 256 * 1024;
constexpr std::uint32_t kPacedRate = 3360;
constexpr int kRuns = 7;
constexpr std::size_t kNoisyFileSize = 2 * 1024 * 1024;
constexpr double kBitErrorRates[] = {0, 1e-6, 1e-5, 1e-4};
constexpr auto kNoisyLimit = 120s; // a run that has not ended by then counts as failed

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

double ProcessCpu()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double ChildCpu(const rusage& usage)
{
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

zmodem::CallRecord Record(zmodem::Direction direction, int fd, DirectoryCallbacks& callbacks)
{
    zmodem::CallRecord record;
    record.direction = direction;
    record.portFd = fd;
    record.callbacks = &callbacks;
    return record;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// Plain bytes from master to slave: the most the pair can carry.
Measure RawRate()
{
    LinePair pty = OpenPtyPair();
    std::vector<char> chunk(64 * 1024, 'x');
    double cpu = ProcessCpu();
    auto start = Clock::now();
    std::thread writer([&] {
        std::size_t sent = 0;
        while (sent < kFileSize) {
            ssize_t wrote =
                ::write(pty.first.Get(), chunk.data(), std::min(chunk.size(), kFileSize - sent));
            if (wrote <= 0)
                return;
            sent += static_cast<std::size_t>(wrote);
        }
    });
    std::size_t received = 0;
    std::vector<char> buffer(64 * 1024);
    while (received < kFileSize) {
        ssize_t got = ::read(pty.second.Get(), buffer.data(), buffer.size());
        if (got <= 0)
            break;
        received += static_cast<std::size_t>(got);
    }
    Measure measure{Seconds(Clock::now() - start), 0, received == kFileSize};
    writer.join();
    measure.cpuSeconds = ProcessCpu() - cpu;
    return measure;
}

struct Setup {
    std::string file;    // the file to send
    std::string inbound; // a fresh directory for the receiver
};

Measure OursToOurs(const Setup& setup)
{
    LinePair pty = OpenPtyPair();
    DirectoryCallbacks sender;
    sender.Send(setup.file);
    DirectoryCallbacks receiver(setup.inbound);
    double cpu = ProcessCpu();
    auto start = Clock::now();
    zmodem::CallRecord receiveRecord =
        Record(zmodem::Direction::Receive, pty.second.Get(), receiver);
    zmodem::TransferResult received = zmodem::TransferResult::Failure;
    std::thread receiving([&] { received = zmodem::Transfer(receiveRecord); });
    bool sent = zmodem::Transfer(Record(zmodem::Direction::Send, pty.first.Get(), sender)) ==
                zmodem::TransferResult::Success;
    double seconds = Seconds(Clock::now() - start);
    receiving.join();
    return {seconds, ProcessCpu() - cpu, sent && received == zmodem::TransferResult::Success};
}

Measure OursToRz(const Setup& setup)
{
    LinePair pty = OpenPtyPair();
    ChildProcess rz({"rz", "-q", "-b", "-y"}, pty.second.Get(), setup.inbound, "/dev/null");
    pty.second.Reset();
    DirectoryCallbacks sender;
    sender.Send(setup.file);
    double cpu = ProcessCpu();
    auto start = Clock::now();
    bool sent = zmodem::Transfer(Record(zmodem::Direction::Send, pty.first.Get(), sender)) ==
                zmodem::TransferResult::Success;
    double seconds = Seconds(Clock::now() - start);
    double ours = ProcessCpu() - cpu;
    int status = -1;
    rusage usage{};
    bool exited = rz.Wait(60s, status, &usage);
    return {seconds, ours + ChildCpu(usage), sent && exited && status == 0};
}

// sz runs on the master and rz (or ours) on the slave; time is taken until sz exits.
Measure SzTo(const Setup& setup, bool toRz)
{
    LinePair pty = OpenPtyPair();
    auto start = Clock::now();
    double cpu = ProcessCpu();
    ChildProcess sz({"sz", "-q", "-b", setup.file}, pty.first.Get(), setup.inbound, "/dev/null");
    pty.first.Reset();
    std::unique_ptr<ChildProcess> rz;
    DirectoryCallbacks receiver(setup.inbound);
    zmodem::TransferResult received = zmodem::TransferResult::Failure;
    std::thread receiving;
    if (toRz) {
        rz = std::make_unique<ChildProcess>(std::vector<std::string>{"rz", "-q", "-b", "-y"},
                                            pty.second.Get(), setup.inbound, "/dev/null");
        pty.second.Reset();
    } else {
        receiving = std::thread([&] {
            received =
                zmodem::Transfer(Record(zmodem::Direction::Receive, pty.second.Get(), receiver));
        });
    }
    int status = -1;
    rusage usage{};
    bool exited = sz.Wait(60s, status, &usage);
    Measure measure{Seconds(Clock::now() - start), ChildCpu(usage), exited && status == 0};
    if (toRz) {
        int rzStatus = -1;
        rusage rzUsage{};
        // rz may wait for an "OO" the pty lost; its CPU time is what counts here.
        if (!rz->Wait(40s, rzStatus, &rzUsage))
            measure.ok = false;
        measure.cpuSeconds += ChildCpu(rzUsage);
    } else {
        receiving.join();
        measure.cpuSeconds += ProcessCpu() - cpu;
        measure.ok = measure.ok && received == zmodem::TransferResult::Success;
    }
    return measure;
}

// One pairing: a name and how to run it once.
struct Pairing {
    const char* name;
    std::function<Measure(const Setup&)> run;
    std::vector<Measure> runs;
};

Measure RunOnce(const std::string& work, const std::string& file, const Pairing& pairing)
{
    std::string inbound = work + "/in";
    std::filesystem::remove_all(inbound);
    std::filesystem::create_directories(inbound);
    Measure measure = pairing.run(Setup{file, inbound});
    std::string copy = inbound + "/" + std::filesystem::path(file).filename().string();
    if (!file.empty() && !SameFile(file, copy))
        measure.ok = false;
    std::filesystem::remove_all(inbound);
    return measure;
}

// The fastest run: other work on the machine only ever adds time. A failed run fails the pairing.
Measure Fastest(const std::vector<Measure>& runs)
{
    Measure fastest =
        *std::min_element(runs.begin(), runs.end(),
                          [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    for (const Measure& measure : runs)
        fastest.ok = fastest.ok && measure.ok;
    return fastest;
}

void WriteRandomFile(const std::string& path, std::size_t size)
{
    std::string bytes = RandomBytes(size, 20261216);
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int Throughput(const std::string& work)
{
    std::string file = work + "/random20.bin";
    WriteRandomFile(file, kFileSize);
    double mib = double(kFileSize) / (1024 * 1024);
    // The pairings take turns, so that a change in the machine's load hits all of them alike.
    std::vector<Pairing> pairings = {
        {"raw", [](const Setup&) { return RawRate(); }, {}},
        {"ours -> ours", OursToOurs, {}},
        {"ours -> rz", OursToRz, {}},
        {"sz -> ours", [](const Setup& s) { return SzTo(s, false); }, {}},
        {"sz -> rz (reference)", [](const Setup& s) { return SzTo(s, true); }, {}},
    };
    for (int run = 0; run < kRuns; ++run)
        for (Pairing& pairing : pairings)
            pairing.runs.push_back(
                RunOnce(work, pairing.name == std::string("raw") ? "" : file, pairing));
    Measure raw = Fastest(pairings.front().runs);
    Measure reference = Fastest(pairings.back().runs);
    double rawRate = double(kFileSize) / raw.seconds / 1e6;
    double referenceRate = double(kFileSize) / reference.seconds / 1e6;
    double referenceCpu = reference.cpuSeconds / mib * 1000;
    std::printf("20 MiB random file over one pty pair, fastest of %d runs (MB/s = 10^6 B/s)\n",
                kRuns);
    std::printf("%-22s %9.1f MB/s  (raw rate of the pair, no protocol)\n", "raw", rawRate);
    std::printf("%-22s %9s %8s %8s %9s %10s %8s\n", "pairing", "MB/s", "x ref", "% raw", "CPU s",
                "CPU ms/MiB", "x ref");
    bool ok = raw.ok;
    for (std::size_t i = 1; i < pairings.size(); ++i) {
        Measure measure = Fastest(pairings[i].runs);
        double rate = double(kFileSize) / measure.seconds / 1e6;
        double cpuPerMib = measure.cpuSeconds / mib * 1000;
        std::printf("%-22s %9.1f %8.2f %7.1f%% %9.3f %10.1f %8.2f%s\n", pairings[i].name, rate,
                    rate / referenceRate, 100 * rate / rawRate, measure.cpuSeconds, cpuPerMib,
                    cpuPerMib / referenceCpu, measure.ok ? "" : "  FAILED");
        ok = ok && measure.ok;
    }
    return ok ? 0 : 1;
}

// A 256 KiB file between two ptys joined by a relay that carries 3,360 bytes per second.
int Paced(const std::string& work)
{
    std::string file = work + "/random256k.bin";
    WriteRandomFile(file, kPacedFileSize);
    std::string inbound = work + "/paced-in";
    std::filesystem::remove_all(inbound);
    std::filesystem::create_directories(inbound);
    LinePair senderSide = OpenPtyPair();
    LinePair receiverSide = OpenPtyPair();
    Relay relay(std::move(senderSide.first), std::move(receiverSide.first), {}, kPacedRate);
    DirectoryCallbacks sender;
    sender.Send(file);
    DirectoryCallbacks receiver(inbound);
    auto start = Clock::now();
    zmodem::CallRecord receiveRecord =
        Record(zmodem::Direction::Receive, receiverSide.second.Get(), receiver);
    zmodem::TransferResult received = zmodem::TransferResult::Failure;
    std::thread receiving([&] { received = zmodem::Transfer(receiveRecord); });
    bool sent = zmodem::Transfer(Record(zmodem::Direction::Send, senderSide.second.Get(),
                                        sender)) == zmodem::TransferResult::Success;
    double seconds = Seconds(Clock::now() - start);
    receiving.join();
    bool ok = sent && received == zmodem::TransferResult::Success &&
              SameFile(file, inbound + "/random256k.bin");
    double efficiency = double(kPacedFileSize) / (seconds * kPacedRate);
    std::printf("paced line 3,360 B/s, 256 KiB random file, ours -> ours: %.2f s, efficiency "
                "%.2f%% (limit with escaping about 97%%)%s\n",
                seconds, 100 * efficiency, ok ? "" : "  FAILED");
    std::filesystem::remove_all(inbound);
    return ok ? 0 : 1;
}

// Who sends and who receives on a noisy line.
struct NoisyPairing {
    const char* name;
    bool ourSender;
    bool ourReceiver;
};

// One batch of setup.file between two ptys whose masters a noisy relay joins; time is taken until
// the sender has ended. A run that takes longer than the limit is cut off and fails.
Measure NoisyRun(const Setup& setup, const NoisyPairing& pairing, double bitErrorRate)
{
    LinePair senderSide = OpenPtyPair();
    LinePair receiverSide = OpenPtyPair();
    auto relay = std::make_unique<Relay>(std::move(senderSide.first), std::move(receiverSide.first),
                                         std::set<std::uint64_t>{}, 0, bitErrorRate, 18);
    auto start = Clock::now();
    DirectoryCallbacks receiver(setup.inbound);
    zmodem::TransferResult received = zmodem::TransferResult::Failure;
    std::thread receiving;
    std::unique_ptr<ChildProcess> rz;
    if (pairing.ourReceiver) {
        zmodem::CallRecord record =
            Record(zmodem::Direction::Receive, receiverSide.second.Get(), receiver);
        receiving = std::thread([record, &received] { received = zmodem::Transfer(record); });
    } else {
        rz = std::make_unique<ChildProcess>(std::vector<std::string>{"rz", "-q", "-b", "-y"},
                                            receiverSide.second.Get(), setup.inbound, "/dev/null");
        receiverSide.second.Reset();
    }
    bool sent = false;
    if (pairing.ourSender) {
        DirectoryCallbacks sender;
        sender.Send(setup.file);
        zmodem::CallRecord record =
            Record(zmodem::Direction::Send, senderSide.second.Get(), sender);
        std::future<zmodem::TransferResult> sending =
            std::async(std::launch::async, [record] { return zmodem::Transfer(record); });
        if (sending.wait_for(kNoisyLimit) != std::future_status::ready)
            relay.reset(); // the carrier drops
        sent = sending.get() == zmodem::TransferResult::Success;
    } else {
        ChildProcess sz({"sz", "-q", "-b", setup.file}, senderSide.second.Get(), setup.inbound,
                        "/dev/null");
        senderSide.second.Reset();
        int status = -1;
        sent = sz.Wait(kNoisyLimit, status) && status == 0;
    }
    Measure measure{Seconds(Clock::now() - start), 0, sent};
    if (!sent)
        relay.reset();
    if (receiving.joinable()) {
        receiving.join();
        measure.ok = measure.ok && received == zmodem::TransferResult::Success;
    }
    int status = -1;
    // rz may wait for an "OO" the pty lost; only whether it took the file counts (it is killed
    // when its time is up).
    if (rz)
        (void)rz->Wait(40s, status);
    return measure;
}

int Noisy(const std::string& work)
{
    std::string file = work + "/random2m.bin";
    WriteRandomFile(file, kNoisyFileSize);
    const NoisyPairing pairings[] = {
        {"ours -> ours", true, true},
        {"ours -> rz", true, false},
        {"sz -> ours", false, true},
        {"sz -> rz (reference)", false, false},
    };
    std::printf("2 MiB random file over two ptys and a relay flipping random bits both ways "
                "(MB/s = 10^6 B/s; x clean = throughput as a share of the same pairing's clean "
                "run; cut off after %d s)\n",
                static_cast<int>(kNoisyLimit.count()));
    std::printf("%-10s %-22s %9s %9s %9s\n", "bit errors", "pairing", "seconds", "MB/s", "x clean");
    double clean[std::size(pairings)] = {};
    for (double rate : kBitErrorRates) {
        for (std::size_t i = 0; i < std::size(pairings); ++i) {
            Pairing once{pairings[i].name,
                         [&](const Setup& setup) { return NoisyRun(setup, pairings[i], rate); },
                         {}};
            Measure measure = RunOnce(work, file, once);
            double throughput = double(kNoisyFileSize) / measure.seconds / 1e6;
            if (rate == 0)
                clean[i] = throughput;
            if (measure.ok)
                std::printf("%-10g %-22s %9.2f %9.3f %9.3f\n", rate, pairings[i].name,
                            measure.seconds, throughput, throughput / clean[i]);
            else
                std::printf("%-10g %-22s %9.2f %9s %9s  FAILED\n", rate, pairings[i].name,
                            measure.seconds, "-", "-");
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool paced = false;
    bool noisy = false;
    std::string work = std::filesystem::temp_directory_path().string() + "/tw-zmodem-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paced") == 0)
            paced = true;
        else if (std::strcmp(argv[i], "--noisy") == 0)
            noisy = true;
        else
            work = argv[i];
    }
    std::filesystem::create_directories(work);
    int result = noisy ? Noisy(work) : paced ? Paced(work) : Throughput(work);
    std::filesystem::remove_all(work);
    return result;
}
