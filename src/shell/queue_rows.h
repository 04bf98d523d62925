#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netmail/mail_queue.h"
#include "outbound/outbound_scan.h"
#include "poll/poll_queue.h"

// One row of the poll-queue table.
struct PollQueueRow {
    std::string address;
    std::string state; // "pending" or "calling"
    int tries = 0;
    bool operator==(const PollQueueRow&) const = default;
};

// The rows of every entry in queue order. The caller holds the lock of the queue.
[[nodiscard]] std::vector<PollQueueRow> PollQueueRows(const PollQueueList& queue);

// One row of the mail-queue table under its destination: a packet, request list, file list or
// stored message of the mail queue, or a file of the tosser's outbound.
struct MailQueueItem {
    std::string type; // "packet", "request list", "file list", "msg", "crash", "req", "file"...
    std::string recipient;
    std::string subject;
    std::optional<std::uint64_t> size; // none when it is not known
    std::string file;                  // the file as the queue names it
    std::string msgName;               // the stored message in the netmail directory, if any
    bool operator==(const MailQueueItem&) const = default;
};

// Everything waiting for one destination.
struct MailQueueGroup {
    NetAddress address{};
    bool held = false;
    bool outbound = false; // the tosser's outbound, which the user cannot hold here
    std::vector<MailQueueItem> items;
    bool operator==(const MailQueueGroup&) const = default;
};

// A group for each packet of the mail queue: the packet, its request and file lists when they
// name anything, and each stored message once with its recipient and subject read from the
// message in dirNetmail. Reads files: call it without holding the queue's lock.
[[nodiscard]] std::vector<MailQueueGroup>
MailQueueGroups(const std::vector<MailQueuePacket>& packets, const std::string& dirNetmail);
// A group for each system in the tosser's outbound: its packets and file requests, and each file a
// flow file names, with the flavour ("packet (crash)").
[[nodiscard]] std::vector<MailQueueGroup> OutboundGroups(const std::vector<OutboundItem>& items);
