#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/net_address.h"

// The two index files are B-trees of 512-byte blocks: block 0 describes the tree, every other block
// is a leaf (keys with the data-file offset of their record) or an index node (keys with a child).

inline constexpr std::size_t kV7BlockSize = 512;
inline constexpr std::size_t kV7NodeHeaderSize = 16;
inline constexpr std::size_t kV7LeafEntrySize = 8;
inline constexpr std::size_t kV7IndexEntrySize = 12;
inline constexpr std::int32_t kV7LeafMarker = -1;

using V7Block = std::array<std::uint8_t, kV7BlockSize>;

// Where the fields lie: in the control block, in a node block's header, and in a node entry (from
// the entry's start). Little-endian; the offsets and links are 32 bits, the rest 16.
enum V7ControlField : std::size_t {
    kV7ControlBlockSize = 0,
    kV7ControlRoot = 2,
    kV7ControlHighBlock = 6,
    kV7ControlLowLeaf = 10,
    kV7ControlHighLeaf = 14,
    kV7ControlFreeList = 18,
    kV7ControlLevels = 22,
    kV7ControlParity = 24,
};

enum V7NodeField : std::size_t {
    kV7NodeFirst = 0,
    kV7NodeBackLink = 4,
    kV7NodeForwardLink = 8,
    kV7NodeCount = 12,
    kV7NodeKeysStart = 14,
};

enum V7EntryField : std::size_t {
    kV7EntryKeyOffset = 0,
    kV7EntryKeyLength = 2,
    kV7EntryDataOffset = 4,
    kV7EntryChild = 8,
};

struct V7ControlBlock {
    std::uint16_t blockSize = kV7BlockSize;
    std::int32_t root = 0;
    std::int32_t highBlock = 0;
    std::int32_t lowLeaf = 0;
    std::int32_t highLeaf = 0;
    std::int32_t freeList = 0;
    std::uint16_t levels = 0; // counting the leaf level

    bool operator==(const V7ControlBlock&) const = default;
};

V7ControlBlock DecodeV7ControlBlock(std::span<const std::uint8_t, kV7BlockSize> bytes);
// Fills the whole block, including the parity word over the fields.
void EncodeV7ControlBlock(const V7ControlBlock& control,
                          std::span<std::uint8_t, kV7BlockSize> bytes);

struct V7NodeEntry {
    std::uint16_t keyOffset = 0;
    std::uint16_t keyLength = 0;
    std::int32_t dataOffset = 0; // byte offset of the record in the data file
    std::int32_t child = 0;      // index nodes only: the subtree of keys from this one on
};

// A decoded node block. It keeps its bytes so that keys can be looked at without copying.
struct V7NodeBlock {
    V7Block bytes{};
    std::int32_t first = kV7LeafMarker; // leaf marker, or the child for keys below the first key
    std::int32_t backLink = 0;
    std::int32_t forwardLink = 0;
    std::vector<V7NodeEntry> entries;

    bool IsLeaf() const { return first == kV7LeafMarker; }
    std::span<const std::uint8_t> Key(std::size_t index) const
    {
        return std::span(bytes).subspan(entries[index].keyOffset, entries[index].keyLength);
    }
};

// False when the entry count or a key's place runs past the block, so that no key read can leave
// it.
[[nodiscard]] bool DecodeV7NodeBlock(const V7Block& bytes, V7NodeBlock& block);

// An address as the node index keys it: six bytes for a node, eight for a point.
std::vector<std::uint8_t> EncodeAddressKey(const NetAddress& address);
// Accepts six bytes (point 0) or eight; false for any other length.
[[nodiscard]] bool DecodeAddressKey(std::span<const std::uint8_t> key, NetAddress& address);

// The sysop index key: "Last, First Middle" from a raw field "First_Middle_Last".
std::string SysopIndexKey(std::string_view rawSysop);

// Sysop keys sort by ASCII lower case; these compare and prefix-test in that fold.
std::weak_ordering CompareFolded(std::span<const std::uint8_t> key, std::string_view text);
std::weak_ordering CompareFolded(std::string_view left, std::string_view right);
bool StartsWithFolded(std::span<const std::uint8_t> key, std::string_view prefix);
