#include "nodelist/compiler/nodelist_compiler.h"

#include <algorithm>
#include <numeric>

#include "nodelist/compiler/nodediff.h"
#include "nodelist/compiler/nodelist_text.h"
#include "nodelist/compiler/v7_index_writer.h"
#include "nodelist/flags_file.h"
#include "nodelist/nodelist_files.h"
#include "platform/replacement_file.h"

std::vector<std::size_t> IndexedSystems(const std::vector<NodelistSystem>& systems)
{
    std::vector<std::size_t> order(systems.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return systems[a].address < systems[b].address;
    });
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool laterTwin =
            i + 1 < order.size() && systems[order[i + 1]].address == systems[order[i]].address;
        if (!laterTwin)
            kept.push_back(order[i]);
    }
    const auto isKeptNode = [&](const NetAddress& node) {
        const auto found = std::lower_bound(kept.begin(), kept.end(), node,
                                            [&](std::size_t index, const NetAddress& wanted) {
                                                return systems[index].address < wanted;
                                            });
        return found != kept.end() && systems[*found].address == node;
    };
    std::vector<std::size_t> indexed;
    for (std::size_t index : kept) {
        const NetAddress& address = systems[index].address;
        if (address.point == 0 || isKeptNode({address.zone, address.net, address.node, 0}))
            indexed.push_back(index);
    }
    return indexed;
}

CompiledNodelist CompileNodelistSystems(const std::vector<NodelistSystem>& systems)
{
    CompiledNodelist compiled;
    std::vector<std::int32_t> offsets;
    offsets.reserve(systems.size());
    for (const NodelistSystem& system : systems) {
        offsets.push_back(static_cast<std::int32_t>(compiled.nodeData.size()));
        const std::vector<std::uint8_t> record = EncodeV7Record(system.record);
        compiled.nodeData.insert(compiled.nodeData.end(), record.begin(), record.end());
    }
    compiled.records = systems.size();

    std::vector<std::size_t> indexed = IndexedSystems(systems);
    compiled.indexed = indexed.size();
    std::vector<V7IndexItem> items;
    items.reserve(indexed.size());
    for (std::size_t index : indexed)
        items.push_back({EncodeAddressKey(systems[index].address), offsets[index]});
    compiled.nodeIndex = BuildV7Index(items);

    // Names sort without regard to case; one sysop's systems follow each other by address.
    std::stable_sort(indexed.begin(), indexed.end(), [&](std::size_t a, std::size_t b) {
        return CompareFolded(systems[a].sysopKey, systems[b].sysopKey) < 0;
    });
    items.clear();
    for (std::size_t index : indexed) {
        const std::string& key = systems[index].sysopKey;
        items.push_back({std::vector<std::uint8_t>(key.begin(), key.end()), offsets[index]});
    }
    compiled.sysopIndex = BuildV7Index(items);

    std::vector<FlagsRecord> flags;
    flags.reserve(compiled.indexed);
    for (std::size_t index : IndexedSystems(systems))
        flags.push_back({systems[index].address, systems[index].systemName, systems[index].flags});
    compiled.nodeFlags = EncodeFlagsFile(flags);
    return compiled;
}

static void CheckHeaderCrc(const std::string& path, const std::vector<std::string_view>& lines,
                           std::vector<std::string>& warnings)
{
    // Only a comment line is a header; a list may start with a data line whose flags hold ':'.
    if (lines.empty() || !lines.front().starts_with(';'))
        return;
    const std::optional<std::uint16_t> announced = AnnouncedCrc(lines.front());
    if (!announced)
        return;
    const std::uint16_t actual = NodelistBodyCrc(lines);
    if (actual != *announced) {
        warnings.push_back(path + ": header CRC " + std::to_string(*announced) +
                           " does not match the contents (" + std::to_string(actual) + ")");
    }
}

CompileResult CompileNodelistFiles(const std::vector<std::string>& inputPaths,
                                   const std::string& outputDirectory,
                                   std::vector<std::string>& warnings, CompiledNodelist& compiled)
{
    std::vector<NodelistSystem> systems;
    for (const std::string& path : inputPaths) {
        compiled.failedInput = path;
        std::string content;
        if (!ReadFileContent(path, content))
            return CompileResult::InputUnreadable;
        const std::vector<std::string_view> lines = SplitNodelistLines(content);
        // A nodediff reads as a list of a few odd systems; compiled, it would replace the list.
        if (IsNodediff(lines))
            return CompileResult::Nodediff;
        CheckHeaderCrc(path, lines, warnings);
        std::vector<std::string> lineWarnings;
        const std::size_t before = systems.size();
        ReadRawNodelist(lines, systems, lineWarnings);
        for (const std::string& warning : lineWarnings)
            warnings.push_back(path + ": " + warning);
        if (systems.size() == before)
            return CompileResult::NoSystems;
    }
    compiled = CompileNodelistSystems(systems);

    const NodelistPaths paths = FindNodelistFiles(outputDirectory);
    ReplacementFile data(paths.nodeDataPath);
    ReplacementFile nodeIndex(paths.nodeIndexPath);
    ReplacementFile sysopIndex(paths.sysopIndexPath);
    ReplacementFile flags(paths.nodeFlagsPath);
    if (!data.Write(compiled.nodeData) || !nodeIndex.Write(compiled.nodeIndex) ||
        !sysopIndex.Write(compiled.sysopIndex) || !flags.Write(compiled.nodeFlags)) {
        return CompileResult::OutputFailed;
    }
    // All four are complete before the first rename, so old and new files mix only for the time
    // of four renames, and a reader checks every offset it follows.
    if (!data.Commit() || !nodeIndex.Commit() || !sysopIndex.Commit() || !flags.Commit())
        return CompileResult::OutputFailed;
    return CompileResult::Ok;
}
