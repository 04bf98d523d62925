#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "address/net_address.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/flow_file.h"

// What one system's part of the outbound gives the call in progress: the files to send, and
// how each is settled once the remote confirmed it whole. Holds the system's busy flag meanwhile.
class SystemOutbound {
public:
    enum class Opened { Ready, Busy, Failed };

    // Takes the busy flag and reads the system's mail packets, flow files and file request. A
    // mail packet is offered as a fresh "*.pkt" name: a link (or copy) in tempDirectory.
    [[nodiscard]] Opened Open(const BsoRoot& root, const NetAddress& address,
                              const std::string& tempDirectory);
    [[nodiscard]] const std::vector<std::string>& FilesToSend() const { return filesToSend_; }
    // Deletes the sent packets and file request, does to each sent file what its flow line asks
    // and takes the line out; removes flow files left without lines to send (an empty one, a
    // poll request, only when callCompleted). Then lets the busy flag go.
    void Settle(const std::function<bool(std::string_view path)>& wasSent, bool callCompleted);

private:
    struct Packet {
        std::string outboundPath;
        std::string offeredPath;
    };
    struct Flow {
        std::string path;
        bool wasEmpty = false;
    };

    void AddPacket(const std::string& path, const std::string& tempDirectory);
    void AddFlowFile(const std::string& path);
    void Offer(const std::string& path);
    void SettleFlowFile(const Flow& flow, const std::function<bool(std::string_view)>& wasSent,
                        bool callCompleted);

    BusyFlag busy_;
    std::vector<Packet> packets_;
    std::vector<Flow> flows_;
    std::vector<std::string> requests_;
    std::vector<std::string> missing_; // named by a flow file, not there: its lines are dropped
    std::vector<std::string> filesToSend_;
};
