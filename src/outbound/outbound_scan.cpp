#include "outbound/outbound_scan.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// ".002" is zone 2's directory.
std::optional<std::uint16_t> ZoneOfExtension(std::string_view extension)
{
    if (extension.size() != 4 || extension[0] != '.')
        return std::nullopt;
    return ReadHexWord(extension.substr(1));
}

// "01180001.pnt" holds the points of net 0x118 node 1.
std::optional<NetAddress> NodeOfPointDirectory(std::string_view name, std::uint16_t zone)
{
    if (name.size() != 12 || (name.substr(8) != ".pnt" && name.substr(8) != ".PNT"))
        return std::nullopt;
    std::optional<std::uint16_t> net = ReadHexWord(name.substr(0, 4));
    std::optional<std::uint16_t> node = ReadHexWord(name.substr(4, 4));
    if (!net || !node)
        return std::nullopt;
    return NetAddress{zone, *net, *node, 0};
}

// Adds the items of one directory: a zone's, or one node's points.
void ListDirectory(const fs::path& directory, NetAddress system, bool isPointDirectory,
                   std::vector<OutboundItem>& items)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        BsoName parsed = ParseBsoName(name);
        if (!isPointDirectory && entry.is_directory(error)) {
            if (std::optional<NetAddress> node = NodeOfPointDirectory(name, system.zone))
                ListDirectory(entry.path(), *node, true, items);
            continue;
        }
        if (parsed.kind == BsoFileKind::Other || !entry.is_regular_file(error))
            continue;
        OutboundItem item;
        item.address = system;
        if (isPointDirectory) {
            if (parsed.net != 0)
                continue;
            item.address.point = parsed.node;
        } else {
            item.address.net = parsed.net;
            item.address.node = parsed.node;
        }
        item.kind = parsed.kind;
        item.flavour = parsed.flavour;
        item.path = entry.path().string();
        item.size = entry.file_size(error);
        items.push_back(std::move(item));
    }
}

} // namespace

std::vector<OutboundItem> ListOutbound(const BsoRoot& root)
{
    std::vector<OutboundItem> items;
    if (root.directory.empty())
        return items;
    const fs::path home(root.directory);
    ListDirectory(home, {root.defaultZone, 0, 0, 0}, false, items);
    std::error_code error;
    const fs::path parent = home.has_parent_path() ? home.parent_path() : fs::path(".");
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        const std::string stem = home.filename().string();
        if (!name.starts_with(stem) || !entry.is_directory(error))
            continue;
        std::optional<std::uint16_t> zone =
            ZoneOfExtension(std::string_view(name).substr(stem.size()));
        if (zone && *zone != root.defaultZone)
            ListDirectory(entry.path(), {*zone, 0, 0, 0}, false, items);
    }
    std::sort(items.begin(), items.end(), [](const OutboundItem& a, const OutboundItem& b) {
        return a.address != b.address ? a.address < b.address : a.path < b.path;
    });
    return items;
}

std::vector<NetAddress> SystemsWithOutboundMail(const BsoRoot& root)
{
    std::vector<NetAddress> systems;
    for (const OutboundItem& item : ListOutbound(root)) {
        bool pollRequest = item.kind == BsoFileKind::FlowFile && item.size == 0;
        if (item.flavour == Flavour::Hold && !pollRequest)
            continue;
        if (std::find(systems.begin(), systems.end(), item.address) == systems.end())
            systems.push_back(item.address);
    }
    return systems;
}
