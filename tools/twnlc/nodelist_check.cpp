#include "nodelist_check.h"

#include <algorithm>
#include <cstdio>

#include "address/net_address.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/compiler/nodelist_text.h"
#include "nodelist/nodelist_files.h"
#include "nodelist/nodelist_search.h"
#include "nodelist/v7_text.h"

namespace {
struct CheckCounts {
    std::size_t checked = 0;
    std::size_t missingChecked = 0;
    std::size_t failures = 0;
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
    for (std::size_t index : indexed) {
        const NodelistSystem& system = systems[index];
        const NodelistEntry expected = ExpectedEntry(system.record);
        CheckByAddress(paths, system, expected, counts);
        CheckByName(paths, system, expected, counts);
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
    return counts.failures == 0;
}
