#include "nodelist_fixture.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "nodelist/compiler/nodelist_compiler.h"

std::string FixturePath(const std::string& name)
{
    const char* source = std::getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/nodelist/data/" + name;
}

NodelistPaths CompileFixture(const std::string& directory, const std::vector<std::string>& inputs)
{
    std::vector<std::string> warnings;
    CompiledNodelist compiled;
    EXPECT_EQ(CompileNodelistFiles(inputs, directory, warnings, compiled), CompileResult::Ok);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    return FindNodelistFiles(directory);
}

std::string SyntheticNodelist(int nets, int nodes)
{
    std::string text = ";A Synthetic nodelist\r\nZone,1,Zone_One,Here,Zed_Zone,1-555-0-0,9600\r\n";
    for (int net = 1; net <= nets; ++net) {
        const std::string k = std::to_string(net);
        text += "Host," + k + ",Net_" + k + ",Here,Host_Of" + k + ",1-555-" + k + "-0,9600\r\n";
        for (int node = 1; node <= nodes; ++node) {
            const std::string n = std::to_string(node);
            const std::string last = node % 3 == 0 ? "Common" : "Last" + k;
            text += "," + n + ",System_" + n + ",Town_" + k + ",First" + n + "_" + last +
                    ",1-555-" + k + "-" + n + ",9600,CM\r\n";
        }
    }
    return text;
}

LookUpResult LookUp(const NodelistPaths& paths, const std::string& key, SearchMode mode,
                    std::size_t limit)
{
    const std::string& index =
        mode == SearchMode::ByAddress ? paths.nodeIndexPath : paths.sysopIndexPath;
    LookUpResult result;
    NodelistSearch search;
    const SearchResult opened = OpenNodelistSearch(search, key, index, paths.nodeDataPath, mode);
    NodelistEntry entry;
    while (result.entries.size() < limit) {
        result.end = NodelistSearchNext(search, entry);
        if (result.end != SearchResult::Found)
            break;
        result.entries.push_back(entry);
    }
    CloseNodelistSearch(search);
    // A failed open must be what the first fetch reports.
    if (opened != SearchResult::Found) {
        EXPECT_EQ(result.end, opened);
    }
    return result;
}

std::string AddressOf(const NodelistEntry& entry)
{
    return std::to_string(entry.zone) + ":" + std::to_string(entry.net) + "/" +
           std::to_string(entry.node) + "." + std::to_string(entry.point);
}

void PrintTo(const NodelistEntry& entry, std::ostream* out)
{
    *out << AddressOf(entry) << " {" << entry.sysop << "|" << entry.system << "|" << entry.location
         << "|" << entry.phone << "|" << entry.baud << "|" << entry.zoneCoordinator
         << entry.regionCoordinator << entry.host << entry.hub << entry.continuousMail << "}";
}

void PrintTo(SearchResult result, std::ostream* out)
{
    *out << "SearchResult(" << static_cast<int>(result) << ")";
}
