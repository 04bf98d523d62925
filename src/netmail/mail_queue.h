#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/net_address.h"
#include "core/configuration.h"
#include "core/record_list.h"
#include "core/send_list.h"
#include "netmail/reports.h"
#include "netmail/stored_message.h"

// One queued item: a stored message, or one requested or attached file of it.
struct MailQueueEntry {
    std::string msgName; // stored message in dirNetmail, without the directory
    char fileName[80];   // request: name and "!password"; attach: the file as named; else empty
    MailKind kind;
    std::int32_t fileSize; // attach: size of the file, 0 when not found
    std::int32_t killSent; // 1 when the message asks to be deleted once sent
    AttachAction attachAction;
    std::int32_t done; // 1 once the status update has settled it

    bool operator==(const MailQueueEntry&) const = default;
};

// Everything queued for one destination system, with its outbound files.
struct MailQueuePacket {
    NetAddress bossAddress;
    NetAddress pointAddress; // our address towards it, the packet origin
    char bossAddressString[100];
    char pointAddressString[100];
    char passwordPacket[80];
    std::string baseName; // dirTemp + "%04X%04X" of net and node
    std::int32_t pktSize;
    std::string pktName;
    std::string reqName;
    std::string filName;
    std::vector<MailQueueEntry> entries; // in queueing order
    bool held = false;                   // the user holds it: no call offers it
};

using MailQueueList = RecordList<MailQueuePacket>;

// The mail queue of the program. Every walk and change takes ProcessLock() first, and nobody
// holds that lock across a message box or a sent window message.
[[nodiscard]] MailQueueList& MailQueue();

[[nodiscard]] MailQueuePacket CreatePacketRecord(const Configuration& configuration,
                                                 const BossInfo& destination);

// Adds one stored message to queue (the caller holds whatever lock guards it). Only bossAddress,
// pointAddress, bossAddressString, pointAddressString and passwordPacket of destination are read.
// header is the message's header; for requests and attaches it gives the file names.
void QueueStoredMessage(MailQueueList& queue, const Configuration& configuration,
                        std::string_view msgName, const MessageHeader& header,
                        const BossInfo& destination, MailKind kind, AttachAction action);
// The same for the program's mail queue, reading the header from the file; under ProcessLock().
// A request or attach whose header cannot be read is not queued.
void QueueMessage(const Configuration& configuration, std::string_view msgName,
                  const BossInfo& destination, MailKind kind, AttachAction action);

// The file names of a request or attach subject; a word beginning with "!" stays with the name
// before it (its request password).
[[nodiscard]] std::vector<std::string> SplitSubjectFiles(std::string_view subject);

// Rewrites the packet, request list and file list of every record of the mail queue, then tells
// the mail-queue page to redraw and waits for it.
void WriteOutbound(const Settings& settings);

// After a call that sent anything, for the records still queued (settled entries purged): what
// reached the remote is not offered again. A packet that went carried every queued message and
// is removed; request and file lists are written again from the entries still waiting.
void ForgetDeliveredOutbound(const RecordList<SendListEntry>& sendList);

// True when the route list (blank-separated tokens, "*" at the end of one, "!" to exclude)
// covers the address.
[[nodiscard]] bool MatchRouteTo(const NetAddress& address, std::string_view routeList);
