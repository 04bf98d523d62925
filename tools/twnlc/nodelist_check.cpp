#include "nodelist_check.h"

#include <algorithm>
#include <cstdio>

#include "address/net_address.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/compiler/nodelist_text.h"
#include "nodelist/flags_file.h"
#include "nodelist/internet_flags.h"
#include "nodelist/nodelist_files.h"
#include "nodelist/nodelist_search.h"
#include "nodelist/v7_text.h"

namespace {
struct CheckCounts {
    std::size_t checked = 0;
    std::size_t missingChecked = 0;
    std::size_t failures = 0;
    std::size_t binkp = 0;        // systems whose flags list IBN
    std::size_t binkpNoPhone = 0; // of those, systems with no phone to dial
    std::size_t dialable = 0;     // systems with a phone to dial
};
} // namespace

static constexpr std::size_t kFailuresShown = 20;

static void Fail(CheckCounts& counts, const std::string& what)
{
    if (++counts.failures <= kFailuresShown)
        std::fprintf(stderr, "check: %s\n", what.c_str());
}

// What the reader must give back for a system: its texts as packing keeps them.
static NodelistEntry ExpectedEntry(const V7Record& raw)
{
    V7Record stored = raw;
    stored.systemName = V7TextForm(raw.systemName);
    stored.sysopName = V7TextForm(raw.sysopName);
    stored.location = V7TextForm(raw.location);
    return NodelistEntryFromRecord(stored);
}

static void CheckByAddress(const NodelistPaths& paths, const NodelistSystem& system,
                           const NodelistEntry& expected, CheckCounts& counts)
{
    const std::string address = FormatNetAddress(system.address);
    NodelistSearch search;
    NodelistEntry found;
    const SearchResult opened = OpenNodelistSearch(search, address, paths.nodeIndexPath,
                                                   paths.nodeDataPath, SearchMode::ByAddress);
    if (opened != SearchResult::Found || NodelistSearchNext(search, found) != SearchResult::Found) {
        Fail(counts, address + ": not found by address");
        return;
    }
    if (!(found == expected))
        Fail(counts, address + ": found by address with other data (" + found.sysop + ", " +
                         found.phone + ")");
    if (NodelistSearchNext(search, found) != SearchResult::NoMatch)
        Fail(counts, address + ": found more than once by address");
}

static void CheckByName(const NodelistPaths& paths, const NodelistSystem& system,
                        const NodelistEntry& expected, CheckCounts& counts)
{
    NodelistSearch search;
    NodelistEntry found;
    if (OpenNodelistSearch(search, system.sysopKey, paths.sysopIndexPath, paths.nodeDataPath,
                           SearchMode::BySysopName) == SearchResult::Found) {
        while (NodelistSearchNext(search, found) == SearchResult::Found) {
            if (found == expected)
                return;
        }
    }
    Fail(counts, FormatNetAddress(system.address) + ": not found by sysop name \"" +
                     system.sysopKey + "\"");
}

// The flags file must hold the system's flags and name as the raw line wrote them.
static void CheckFlags(const std::vector<FlagsRecord>& flags, const NodelistSystem& system,
                       const NodelistEntry& expected, CheckCounts& counts)
{
    const FlagsRecord* record = FindInFlags(flags, system.address);
    if (record == nullptr || record->flags != system.flags ||
        record->systemName != system.systemName) {
        Fail(counts, FormatNetAddress(system.address) + ": not in the flags file as listed");
        return;
    }
    const bool dialable = IsDialablePhone(expected.phone);
    counts.dialable += dialable ? 1 : 0;
    if (BinkpHostOf(system.address, record->systemName, record->flags)) {
        ++counts.binkp;
        counts.binkpNoPhone += dialable ? 0 : 1;
    }
}

static void CheckMissing(const NodelistPaths& paths, const NetAddress& address, CheckCounts& counts)
{
    NodelistSearch search;
    NodelistEntry found;
    const std::string text = FormatNetAddress(address);
    const SearchResult opened = OpenNodelistSearch(search, text, paths.nodeIndexPath,
                                                   paths.nodeDataPath, SearchMode::ByAddress);
    ++counts.missingChecked;
    if (opened != SearchResult::Found || NodelistSearchNext(search, found) != SearchResult::NoMatch)
        Fail(counts, text + ": not in the list, but not reported missing");
}

bool CheckCompiledNodelist(const std::string& directory, const std::vector<std::string>& inputPaths)
{
    std::vector<std::string> contents(inputPaths.size());
    std::vector<NodelistSystem> systems;
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < inputPaths.size(); ++i) {
        if (!ReadFileContent(inputPaths[i], contents[i])) {
            std::fprintf(stderr, "check: cannot read %s\n", inputPaths[i].c_str());
            return false;
        }
        ReadRawNodelist(SplitNodelistLines(contents[i]), systems, warnings);
    }

    const NodelistPaths paths = FindNodelistFiles(directory);
    const std::vector<std::size_t> indexed = IndexedSystems(systems);
    std::vector<NetAddress> present;
    for (std::size_t index : indexed)
        present.push_back(systems[index].address);
    const auto isPresent = [&](const NetAddress& address) {
        return std::binary_search(present.begin(), present.end(), address);
    };

    CheckCounts counts;
    std::string flagsFile;
    std::vector<FlagsRecord> flags;
    if (!ReadFileContent(paths.nodeFlagsPath, flagsFile) ||
        DecodeFlagsFile({reinterpret_cast<const std::uint8_t*>(flagsFile.data()), flagsFile.size()},
                        flags) != FlagsFileResult::Ok)
        Fail(counts, paths.nodeFlagsPath + ": cannot be read");
    for (std::size_t index : indexed) {
        const NodelistSystem& system = systems[index];
        const NodelistEntry expected = ExpectedEntry(system.record);
        CheckByAddress(paths, system, expected, counts);
        CheckByName(paths, system, expected, counts);
        CheckFlags(flags, system, expected, counts);
        ++counts.checked;
        // Neighbours that are not listed: a point of this system, the next node number.
        NetAddress point = system.address;
        point.point = static_cast<std::uint16_t>(point.point + 1);
        NetAddress next = system.address;
        next.node = static_cast<std::uint16_t>(next.node + 1);
        for (const NetAddress& probe : {point, next}) {
            if (!isPresent(probe))
                CheckMissing(paths, probe, counts);
        }
    }
    std::printf(
        "checked %zu systems by address and sysop name, %zu unlisted addresses: %zu failures\n",
        counts.checked, counts.missingChecked, counts.failures);
    std::printf("%zu systems list binkp (IBN), %zu of them with no phone to dial; %zu systems have "
                "a phone to dial\n",
                counts.binkp, counts.binkpNoPhone, counts.dialable);
    return counts.failures == 0;
}
