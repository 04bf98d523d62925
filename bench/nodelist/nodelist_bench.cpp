// Compile time, peak memory and look-up times of the nodelist against a linear scan of the raw
// list, the least any look-up without an index costs. Usage: nodelist_bench NODELIST

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/compiler/nodelist_text.h"
#include "nodelist/nodelist_files.h"
#include "nodelist/nodelist_search.h"
#include "nodelist/v7_index.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLookups = 10000;
constexpr std::size_t kScans = 1000; // a scan takes milliseconds; fewer keep the run short

struct Key {
    std::string text;
    bool listed = false;
};

// What one look-up costs and finds, timed in nanoseconds.
struct Timing {
    std::vector<double> nanoseconds;
    std::size_t found = 0;
};
} // namespace

static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

static double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Compiles in a child process so that its CPU time and peak memory are the compiler's alone.
static bool MeasureCompile(const std::string& nodelist, const std::string& directory)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<std::string> warnings;
        CompiledNodelist compiled;
        const CompileResult result =
            CompileNodelistFiles({nodelist}, directory, warnings, compiled);
        ::_exit(result == CompileResult::Ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    std::printf("compile: %.3f s CPU (%.3f user, %.3f system), peak memory %.1f MB\n",
                Seconds(usage.ru_utime) + Seconds(usage.ru_stime), Seconds(usage.ru_utime),
                Seconds(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024);
    return true;
}

static Timing TimeEach(const std::vector<Key>& keys, std::size_t count,
                       const std::function<bool(const Key&)>& lookUp)
{
    Timing timing;
    for (std::size_t i = 0; i < count && i < keys.size(); ++i) {
        const Clock::time_point start = Clock::now();
        const bool found = lookUp(keys[i]);
        timing.nanoseconds.push_back(
            std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        timing.found += found ? 1 : 0;
    }
    return timing;
}

static std::size_t FetchAll(NodelistSearch& search)
{
    NodelistEntry entry;
    std::size_t found = 0;
    while (NodelistSearchNext(search, entry) == SearchResult::Found)
        ++found;
    return found;
}

// The raw list without an index: walk every line, keeping track of zone and net.
static bool ScanForAddress(const std::vector<std::string_view>& lines, const NetAddress& wanted)
{
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    for (std::string_view line : lines) {
        if (line.empty() || line.front() == ';')
            continue;
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            continue;
        const std::string_view keyword = line.substr(0, comma);
        const auto number = static_cast<std::uint16_t>(std::atoi(line.data() + comma + 1));
        std::uint16_t node = number;
        if (keyword == "Zone") {
            zone = number;
            net = number;
            node = 0;
        } else if (keyword == "Region" || keyword == "Host") {
            net = number;
            node = 0;
        }
        if (zone == wanted.zone && net == wanted.net && node == wanted.node && keyword != "Down")
            return true;
    }
    return false;
}

static bool ScanForSysop(const std::vector<std::string_view>& lines, std::string_view sysop)
{
    for (std::string_view line : lines) {
        if (line.empty() || line.front() == ';')
            continue;
        std::size_t at = 0;
        for (int field = 0; field < 4 && at != std::string_view::npos; ++field)
            at = line.find(',', at) + 1;
        const std::string_view field = line.substr(at, line.find(',', at) - at);
        if (field.size() == sysop.size() &&
            ::strncasecmp(field.data(), sysop.data(), sysop.size()) == 0)
            return true;
    }
    return false;
}

static void Report(const char* what, const Timing& index, const Timing& scan)
{
    const double indexMedian = Median(index.nanoseconds);
    const double scanMedian = Median(scan.nanoseconds);
    std::printf(
        "%s: index %.2f us median (%zu of %zu found), raw scan %.1f us median over %zu keys, "
        "scan/index %.0fx\n",
        what, indexMedian / 1000, index.found, index.nanoseconds.size(), scanMedian / 1000,
        scan.nanoseconds.size(), scanMedian / indexMedian);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nodelist_bench NODELIST\n");
        return 2;
    }
    const std::string nodelist = argv[1];
    char pattern[] = "/tmp/tw-nodelist-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 2;
    const std::string directory = pattern;
    if (!MeasureCompile(nodelist, directory))
        return 1;

    std::string content;
    if (!ReadFileContent(nodelist, content))
        return 1;
    const std::vector<std::string_view> lines = SplitNodelistLines(content);
    std::vector<NodelistSystem> systems;
    std::vector<std::string> warnings;
    ReadRawNodelist(lines, systems, warnings);
    const std::vector<std::size_t> indexed = IndexedSystems(systems);

    // Half the keys are listed systems, half are not: an unused node number, an unknown name.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, indexed.size() - 1);
    std::vector<Key> addresses;
    std::vector<Key> addressesRaw;
    std::vector<Key> names;
    std::vector<Key> namesRaw;
    for (std::size_t i = 0; i < kLookups; ++i) {
        const NodelistSystem& system = systems[indexed[pick(random)]];
        const bool listed = i % 2 == 0;
        const NetAddress& a = system.address;
        const std::string address = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                                    std::to_string(listed ? a.node : 65000 + i % 500) + ".0";
        addresses.push_back({address, listed});
        names.push_back({listed ? system.sysopKey : system.sysopKey + "qx", listed});
        namesRaw.push_back(
            {listed ? system.record.sysopName : system.record.sysopName + "_Qx", listed});
    }

    const NodelistPaths paths = FindNodelistFiles(directory);
    std::size_t mostReads = 0;
    double totalReads = 0;
    const Timing byAddress = TimeEach(addresses, kLookups, [&](const Key& key) {
        NodelistSearch search;
        (void)OpenNodelistSearch(search, key.text, paths.nodeIndexPath, paths.nodeDataPath,
                                 SearchMode::ByAddress);
        const bool found = FetchAll(search) == 1;
        mostReads = std::max(mostReads, search.BlockReads());
        totalReads += static_cast<double>(search.BlockReads());
        CloseNodelistSearch(search);
        return found;
    });
    const Timing scanAddress = TimeEach(addresses, kScans, [&](const Key& key) {
        NetAddress wanted;
        return ParseSearchAddress(key.text, wanted) && ScanForAddress(lines, wanted);
    });
    const Timing byName = TimeEach(names, kLookups, [&](const Key& key) {
        NodelistSearch search;
        (void)OpenNodelistSearch(search, key.text, paths.sysopIndexPath, paths.nodeDataPath,
                                 SearchMode::BySysopName);
        const bool found = FetchAll(search) > 0;
        CloseNodelistSearch(search);
        return found;
    });
    const Timing scanName =
        TimeEach(namesRaw, kScans, [&](const Key& key) { return ScanForSysop(lines, key.text); });

    std::string index;
    if (!ReadFileContent(paths.nodeIndexPath, index) || index.size() < kV7BlockSize)
        return 1;
    const unsigned levels =
        DecodeV7ControlBlock(std::span<const std::uint8_t, kV7BlockSize>(
                                 reinterpret_cast<const std::uint8_t*>(index.data()), kV7BlockSize))
            .levels;
    std::printf("list: %zu systems, %zu indexed; address tree %u levels\n", systems.size(),
                indexed.size(), levels);
    Report("address look-up", byAddress, scanAddress);
    Report("sysop look-up (all matches fetched)", byName, scanName);
    std::printf("block reads per address look-up: at most %zu, mean %.2f (tree depth + 1 = %u)\n",
                mostReads, totalReads / static_cast<double>(byAddress.nanoseconds.size()),
                levels + 1);

    const NodelistPaths cleanup = paths;
    for (const std::string& path :
         {cleanup.nodeDataPath, cleanup.nodeIndexPath, cleanup.sysopIndexPath})
        ::unlink(path.c_str());
    ::rmdir(directory.c_str());
    return 0;
}
