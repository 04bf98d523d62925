#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/net_address.h"

// The side file beside the Version 7 files: for each system the node index finds, its flags field
// and its system name as the raw list wrote them (the packed text of the data file has neither
// lower case nor dots, so it cannot keep a host name). Layout in docs/nodelist-flags-file.md.

inline constexpr const char* kNodeFlagsName = "Nodex.Flg";
inline constexpr std::string_view kFlagsFileMagic = "TWNLFLAG";
inline constexpr std::uint16_t kFlagsFileVersion = 1;
// Magic, version (u16), record count (u32).
inline constexpr std::size_t kFlagsFileHeaderSize = 14;
// Zone, net, node, point (u16 each), then the name's length (u8) and the name, then the flags'
// length (u16) and the flags.
inline constexpr std::size_t kFlagsRecordFixedSize = 8;

struct FlagsRecord {
    NetAddress address;
    std::string systemName; // at most 255 bytes
    std::string flags;      // at most 65535 bytes

    bool operator==(const FlagsRecord&) const = default;
};

// records in address order; longer texts are cut to what their length fields hold.
std::vector<std::uint8_t> EncodeFlagsFile(const std::vector<FlagsRecord>& records);

enum class FlagsFileResult {
    Ok,
    Damaged,      // no flags file, cut short, bytes left over or records out of address order
    OtherVersion, // written by a compiler of another format version: compile the list again
};

[[nodiscard]] FlagsFileResult DecodeFlagsFile(std::span<const std::uint8_t> bytes,
                                              std::vector<FlagsRecord>& records);

// The record of address among records in address order; null when there is none.
[[nodiscard]] const FlagsRecord* FindInFlags(const std::vector<FlagsRecord>& records,
                                             const NetAddress& address);

enum class FlagsLookup { Found, NotListed, Unusable };

// The record of address in the flags file at path. Unusable when the file cannot be read or
// decoded: a list compiled before the file existed has none.
[[nodiscard]] FlagsLookup FindFlagsRecord(const std::string& path, const NetAddress& address,
                                          FlagsRecord& found);
