#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/net_address.h"
#include "core/configuration.h"
#include "netmail/reports.h"

class MessageDirectory;
class ReplacementFile;

// The header of an outbound mail packet (type 2 with the capability word, points included).
struct PacketHeader {
    std::uint16_t origNode;
    std::uint16_t destNode;
    std::uint16_t year;
    std::uint16_t month; // 0 to 11
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t baud;
    std::uint16_t packetType;
    std::uint16_t origNet;
    std::uint16_t destNet;
    std::uint8_t productCodeLow;
    std::uint8_t revisionMajor;
    std::array<char, 8> password; // not terminated when all 8 are used
    std::uint16_t qOrigZone;
    std::uint16_t qDestZone;
    std::uint16_t auxNet;
    std::uint16_t capabilityWordCopy; // byte-swapped
    std::uint8_t productCodeHigh;
    std::uint8_t revisionMinor;
    std::uint16_t capabilityWord;
    std::uint16_t origZone;
    std::uint16_t destZone;
    std::uint16_t origPoint;
    std::uint16_t destPoint;
    std::uint32_t productData;

    bool operator==(const PacketHeader&) const = default;
};

inline constexpr std::size_t kPacketHeaderSize = 58;
using PacketHeaderBytes = std::array<std::uint8_t, kPacketHeaderSize>;

// The fixed part of one message in a packet; the names and the text follow it.
struct PackedMessage {
    std::uint16_t messageType;
    std::uint16_t origNode;
    std::uint16_t destNode;
    std::uint16_t origNet;
    std::uint16_t destNet;
    std::uint16_t attribute;
    std::uint16_t cost;
    char dateTime[20]; // always terminated

    bool operator==(const PackedMessage&) const = default;
};

inline constexpr std::size_t kPackedMessageSize = 34;
using PackedMessageBytes = std::array<std::uint8_t, kPackedMessageSize>;

// Only these attribute bits go into a packet.
inline constexpr std::uint16_t kPackedAttributeMask = 0x7C13;

[[nodiscard]] PacketHeader BuildPacketHeader(const NetAddress& origin,
                                             const NetAddress& destination,
                                             std::string_view password, const std::tm& now);
[[nodiscard]] PacketHeader BuildPacketHeader(const NetAddress& origin,
                                             const NetAddress& destination,
                                             std::string_view password);
[[nodiscard]] PacketHeaderBytes EncodePacketHeader(const PacketHeader& header);
[[nodiscard]] PackedMessageBytes EncodePackedMessage(const PackedMessage& message);

// The trace line after every packed text, leading CR and 0x01 included.
[[nodiscard]] std::string FormatViaLine(std::string_view originText, const std::tm& now);
// Keeps only the last path component of each file name in an attach subject.
[[nodiscard]] std::string ReduceAttachSubject(std::string_view subject);

// One packet to write: the destination system and the stored messages for it, in order.
struct PacketOrder {
    std::string path;
    NetAddress origin;
    NetAddress destination;
    std::string password;
    std::string originText;
    std::string destinationText;
    std::vector<std::string> msgNames;
};

// Writes the packet, replacing an earlier one. Gives the size of the written file, or none when
// it could not be created ("Error opening packet (%s), skipped") or a write into it failed (then
// no packet is left, so that no damaged mail is sent and marked as sent). Everything it has to
// say goes into reports. Takes dirNetmail and the boss table from settings.
[[nodiscard]] std::optional<std::int32_t> WritePacket(const Settings& settings,
                                                      const PacketOrder& order, Reports& reports);
// Appends one stored message to an open packet; used by WritePacket only.
void PackMessage(ReplacementFile& packet, const Settings& settings, const MessageDirectory& netmail,
                 const std::string& msgName, const std::string& originText,
                 const std::string& destinationText, Reports& reports);
