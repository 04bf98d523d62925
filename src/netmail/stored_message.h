#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "address/net_address.h"
#include "core/configuration.h"
#include "platform/unique_fd.h"

// The header at the start of every stored message; the text follows it to the end of the file.
struct MessageHeader {
    char fromUserName[36];
    char toUserName[36];
    char subject[72];
    char dateTime[20];
    std::uint16_t timesRead;
    std::uint16_t destNode;
    std::uint16_t origNode;
    std::uint16_t cost;
    std::uint16_t origNet;
    std::uint16_t destNet;
    std::uint16_t origZone; // zones and points here are written, never trusted when reading
    std::uint16_t destZone;
    std::uint16_t origPoint;
    std::uint16_t destPoint;
    std::uint16_t replyTo;
    std::uint16_t attribute;
    std::uint16_t nextReply;

    bool operator==(const MessageHeader&) const = default;
};

inline constexpr std::size_t kMessageHeaderSize = 190;
using MessageHeaderBytes = std::array<std::uint8_t, kMessageHeaderSize>;

// Where the header's fields lie: the texts zero-padded to their field size, then the words
// (16 bits, little-endian).
enum MessageHeaderField : std::size_t {
    kMsgFromUserName = 0,
    kMsgToUserName = 36,
    kMsgSubject = 72,
    kMsgDateTime = 144,
    kMsgTimesRead = 164,
    kMsgDestNode = 166,
    kMsgOrigNode = 168,
    kMsgCost = 170,
    kMsgOrigNet = 172,
    kMsgDestNet = 174,
    kMsgOrigZone = 176,
    kMsgDestZone = 178,
    kMsgOrigPoint = 180,
    kMsgDestPoint = 182,
    kMsgReplyTo = 184,
    kMsgAttribute = 186,
    kMsgNextReply = 188,
};

[[nodiscard]] MessageHeader
DecodeMessageHeader(std::span<const std::uint8_t, kMessageHeaderSize> bytes);
[[nodiscard]] MessageHeaderBytes EncodeMessageHeader(const MessageHeader& header);

inline constexpr std::uint16_t MSG_PRIVATE = 0x0001;
inline constexpr std::uint16_t MSG_CRASH = 0x0002;
inline constexpr std::uint16_t MSG_RECEIVED = 0x0004;
inline constexpr std::uint16_t MSG_SENT = 0x0008;
inline constexpr std::uint16_t MSG_FILEATTACHED = 0x0010;
inline constexpr std::uint16_t MSG_KILLSENT = 0x0080;
inline constexpr std::uint16_t MSG_LOCAL = 0x0100;
inline constexpr std::uint16_t MSG_HOLD = 0x0200;
inline constexpr std::uint16_t MSG_FILEREQUEST = 0x0800;

enum class MailKind : std::int32_t { FileRequest = 1, FileAttach = 2, Crash = 3, Normal = 4 };

// What happens to the attached files of a file attach once they were sent.
enum class AttachAction : std::int32_t { Keep = 0, Delete = 1, Truncate = 2 };

// Larger stored messages are refused as unreadable, so a stray huge file cannot exhaust memory.
inline constexpr std::size_t kMaxStoredMessageSize = 16 * 1024 * 1024;

struct StoredMessage {
    MessageHeader header;
    std::string text; // everything after the header
};

enum class LoadResult { Ok, CannotOpen, Unreadable };

// Reads header and text in one go. Unreadable when the file is shorter than the header or larger
// than kMaxStoredMessageSize.
[[nodiscard]] LoadResult LoadStoredMessage(const std::string& path, StoredMessage& message);
// The netmail directory setting opened once, so that reading many messages does not walk its
// path for each one. A setting that does not end with "/" is used as a plain prefix.
class MessageDirectory {
public:
    explicit MessageDirectory(std::string prefix);
    [[nodiscard]] LoadResult Load(const std::string& name, StoredMessage& message) const;
    [[nodiscard]] std::string PathOf(const std::string& name) const { return prefix_ + name; }

private:
    std::string prefix_;
    UniqueFd fd_;
};

// Reads only the header.
[[nodiscard]] bool LoadMessageHeader(const std::string& path, MessageHeader& header);

struct MessageRoute {
    NetAddress origin;
    NetAddress destination;
    AttachAction action = AttachAction::Keep;
    bool operator==(const MessageRoute&) const = default;
};

// Addresses and attach action from the header and the kludge lines at the start of text, zones
// completed from the boss table. False (and all zero) when the text is empty or holds no CR.
[[nodiscard]] bool DecodeMessageRoute(const MessageHeader& header, std::string_view text,
                                      const BossTable& bosses, MessageRoute& route);

// path is dirNetmail followed by the file name. False (and all zero) when unreadable.
[[nodiscard]] bool ReadMsgAddresses(const std::string& path, const BossTable& bosses,
                                    NetAddress& origin, NetAddress& destination,
                                    AttachAction& action);
[[nodiscard]] MailKind QueryMsgKind(const std::string& path);
[[nodiscard]] bool QueryMsgKillSent(const std::string& path);
[[nodiscard]] bool IsOutgoingMsg(const std::string& path, const BossTable& bosses);

[[nodiscard]] MailKind MailKindOf(std::uint16_t attribute);
// Still to be sent: not received, sent or held, and not addressed to one of our point addresses.
[[nodiscard]] bool IsOutgoing(std::uint16_t attribute, const NetAddress& destination,
                              const BossTable& bosses);
