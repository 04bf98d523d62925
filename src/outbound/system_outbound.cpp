#include "outbound/system_outbound.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "platform/directory_search.h"
#include "platform/replacement_file.h"

namespace {

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool Exists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A name no packet in tempDirectory has: eight hex digits, as tossers expect of a packet.
std::string NextPacketName()
{
    static std::atomic<std::uint32_t> counter{static_cast<std::uint32_t>(std::time(nullptr))};
    char name[16];
    std::snprintf(name, sizeof name, "%08x.pkt", counter.fetch_add(1));
    return name;
}

// Links (or, across file systems, copies) from to a fresh packet name in directory.
std::string OfferUnderPacketName(const std::string& from, const std::string& directory)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string to = directory;
        if (to.back() != '/')
            to += '/';
        to += NextPacketName();
        if (::link(from.c_str(), to.c_str()) == 0)
            return to;
        if (errno == EEXIST)
            continue;
        std::error_code error;
        if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error))
            return to;
        if (error != std::errc::file_exists)
            return {};
    }
    return {};
}

void Carry(FlowAction action, const std::string& path)
{
    if (action == FlowAction::SendAndDelete && ::unlink(path.c_str()) != 0)
        WriteLog("Unable to delete %s", path.c_str());
    if (action == FlowAction::SendAndTruncate && ::truncate(path.c_str(), 0) != 0)
        WriteLog("Unable to truncate %s", path.c_str());
}

} // namespace

SystemOutbound::Opened SystemOutbound::Open(const BsoRoot& root, const NetAddress& address,
                                            const std::string& tempDirectory)
{
    const std::string base = SystemBasePath(root, address);
    const std::string directory = DirectoryOf(base);
    std::vector<std::string> names = FindPlainFiles(directory, NameOf(base) + ".*");
    if (names.empty())
        return Opened::Ready;
    switch (busy_.Take(base)) {
    case BusyFlag::Result::Taken: break;
    case BusyFlag::Result::HeldByOther:
        WriteLog("%s is busy, its outbound waits", FormatNetAddress(address).c_str());
        return Opened::Busy;
    case BusyFlag::Result::Failed:
        WriteLog("Unable to create the busy flag %s.bsy", base.c_str());
        return Opened::Failed;
    }
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        switch (ParseBsoName(name).kind) {
        case BsoFileKind::Packet: AddPacket(path, tempDirectory); break;
        case BsoFileKind::FlowFile: AddFlowFile(path); break;
        case BsoFileKind::Request:
            requests_.push_back(path);
            Offer(path);
            break;
        case BsoFileKind::Other: break;
        }
    }
    return Opened::Ready;
}

void SystemOutbound::AddPacket(const std::string& path, const std::string& tempDirectory)
{
    std::string offered = OfferUnderPacketName(path, tempDirectory);
    if (offered.empty()) {
        WriteLog("Unable to prepare %s for sending", path.c_str());
        return;
    }
    packets_.push_back({path, offered});
    Offer(offered);
}

void SystemOutbound::AddFlowFile(const std::string& path)
{
    std::vector<FlowLine> lines = ReadFlowFile(path);
    flows_.push_back({path, lines.empty()});
    for (const FlowLine& line : lines) {
        if (line.action == FlowAction::Skip)
            continue;
        if (!Exists(line.path)) {
            WriteLog("%s named in %s does not exist, dropped", line.path.c_str(), path.c_str());
            missing_.push_back(line.path);
            continue;
        }
        Offer(line.path);
    }
}

void SystemOutbound::Offer(const std::string& path)
{
    if (std::find(filesToSend_.begin(), filesToSend_.end(), path) == filesToSend_.end())
        filesToSend_.push_back(path);
}

void SystemOutbound::Settle(const std::function<bool(std::string_view)>& wasSent,
                            bool callCompleted)
{
    for (const Packet& packet : packets_) {
        if (wasSent(packet.offeredPath) && ::unlink(packet.outboundPath.c_str()) != 0)
            WriteLog("Unable to delete %s", packet.outboundPath.c_str());
        ::unlink(packet.offeredPath.c_str());
    }
    for (const std::string& request : requests_) {
        if (wasSent(request) && ::unlink(request.c_str()) != 0)
            WriteLog("Unable to delete %s", request.c_str());
    }
    for (const Flow& flow : flows_)
        SettleFlowFile(flow, wasSent, callCompleted);
    *this = SystemOutbound();
}

// Read again, since lines may have been added meanwhile by a tosser that ignores busy flags.
void SystemOutbound::SettleFlowFile(const Flow& flow,
                                    const std::function<bool(std::string_view)>& wasSent,
                                    bool callCompleted)
{
    std::vector<FlowLine> kept;
    std::vector<FlowLine> done;
    for (FlowLine& line : ReadFlowFile(flow.path)) {
        bool offered =
            std::find(filesToSend_.begin(), filesToSend_.end(), line.path) != filesToSend_.end();
        bool missing = std::find(missing_.begin(), missing_.end(), line.path) != missing_.end();
        if (line.action != FlowAction::Skip && offered && wasSent(line.path))
            done.push_back(std::move(line));
        else if (line.action == FlowAction::Skip || !missing)
            kept.push_back(std::move(line));
    }
    bool sendsNothing = std::all_of(kept.begin(), kept.end(), [](const FlowLine& line) {
        return line.action == FlowAction::Skip;
    });
    if (sendsNothing && (!flow.wasEmpty || callCompleted)) {
        if (::unlink(flow.path.c_str()) != 0)
            WriteLog("Unable to delete %s", flow.path.c_str());
    } else if (!done.empty() || !missing_.empty()) {
        ReplacementFile replacement(flow.path);
        for (const FlowLine& line : kept)
            replacement.Write(FormatFlowLine(line));
        if (!replacement.Commit()) {
            WriteLog("Unable to rewrite %s", flow.path.c_str());
            return; // its lines stay as they were: the files go again rather than get lost
        }
    }
    for (const FlowLine& line : done)
        Carry(line.action, line.path);
}
