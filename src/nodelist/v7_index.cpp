#include "nodelist/v7_index.h"

#include <algorithm>

#include "platform/little_endian.h"

V7ControlBlock DecodeV7ControlBlock(std::span<const std::uint8_t, kV7BlockSize> bytes)
{
    V7ControlBlock control;
    control.blockSize = ReadU16(bytes, kV7ControlBlockSize);
    control.root = ReadI32(bytes, kV7ControlRoot);
    control.highBlock = ReadI32(bytes, kV7ControlHighBlock);
    control.lowLeaf = ReadI32(bytes, kV7ControlLowLeaf);
    control.highLeaf = ReadI32(bytes, kV7ControlHighLeaf);
    control.freeList = ReadI32(bytes, kV7ControlFreeList);
    control.levels = ReadU16(bytes, kV7ControlLevels);
    return control;
}

void EncodeV7ControlBlock(const V7ControlBlock& control,
                          std::span<std::uint8_t, kV7BlockSize> bytes)
{
    std::fill(bytes.begin(), bytes.end(), 0);
    WriteU16(bytes, kV7ControlBlockSize, control.blockSize);
    WriteI32(bytes, kV7ControlRoot, control.root);
    WriteI32(bytes, kV7ControlHighBlock, control.highBlock);
    WriteI32(bytes, kV7ControlLowLeaf, control.lowLeaf);
    WriteI32(bytes, kV7ControlHighLeaf, control.highLeaf);
    WriteI32(bytes, kV7ControlFreeList, control.freeList);
    WriteU16(bytes, kV7ControlLevels, control.levels);
    std::uint16_t parity = 0;
    for (std::size_t offset = 0; offset < kV7ControlParity; offset += 2)
        parity ^= ReadU16(bytes, offset);
    WriteU16(bytes, kV7ControlParity, parity);
}

bool DecodeV7NodeBlock(const V7Block& bytes, V7NodeBlock& block)
{
    block.bytes = bytes;
    block.first = ReadI32(bytes, kV7NodeFirst);
    block.backLink = ReadI32(bytes, kV7NodeBackLink);
    block.forwardLink = ReadI32(bytes, kV7NodeForwardLink);
    const auto count = static_cast<std::int16_t>(ReadU16(bytes, kV7NodeCount));
    const std::size_t entrySize = block.IsLeaf() ? kV7LeafEntrySize : kV7IndexEntrySize;
    if (count < 0 || kV7NodeHeaderSize + count * entrySize > kV7BlockSize)
        return false;

    block.entries.resize(static_cast<std::size_t>(count));
    std::size_t offset = kV7NodeHeaderSize;
    for (V7NodeEntry& entry : block.entries) {
        entry.keyOffset = ReadU16(bytes, offset + kV7EntryKeyOffset);
        entry.keyLength = ReadU16(bytes, offset + kV7EntryKeyLength);
        entry.dataOffset = ReadI32(bytes, offset + kV7EntryDataOffset);
        entry.child = block.IsLeaf() ? 0 : ReadI32(bytes, offset + kV7EntryChild);
        if (std::size_t{entry.keyOffset} + entry.keyLength > kV7BlockSize)
            return false;
        offset += entrySize;
    }
    return true;
}

std::vector<std::uint8_t> EncodeAddressKey(const NetAddress& address)
{
    std::vector<std::uint8_t> key(address.point == 0 ? 6 : 8);
    WriteU16(key, 0, address.zone);
    WriteU16(key, 2, address.net);
    WriteU16(key, 4, address.node);
    if (address.point != 0)
        WriteU16(key, 6, address.point);
    return key;
}

bool DecodeAddressKey(std::span<const std::uint8_t> key, NetAddress& address)
{
    if (key.size() != 6 && key.size() != 8)
        return false;
    address.zone = ReadU16(key, 0);
    address.net = ReadU16(key, 2);
    address.node = ReadU16(key, 4);
    address.point = key.size() == 8 ? ReadU16(key, 6) : 0;
    return true;
}

static constexpr std::size_t kMaxSysopField = 98;

static std::string Spaced(std::string_view text)
{
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    return spaced;
}

std::string SysopIndexKey(std::string_view rawSysop)
{
    if (rawSysop.empty())
        return "Empty, Name";
    if (rawSysop.size() > kMaxSysopField)
        return "Too_Long, Name";
    const std::size_t split = rawSysop.rfind('_');
    if (split == std::string_view::npos)
        return std::string(rawSysop);
    return std::string(rawSysop.substr(split + 1)) + ", " + Spaced(rawSysop.substr(0, split));
}

static unsigned char Folded(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

template <typename Left, typename Right>
static std::weak_ordering CompareFoldedRanges(const Left& left, const Right& right)
{
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char a = Folded(static_cast<unsigned char>(left[i]));
        const unsigned char b = Folded(static_cast<unsigned char>(right[i]));
        if (a != b)
            return a <=> b;
    }
    return left.size() <=> right.size();
}

std::weak_ordering CompareFolded(std::span<const std::uint8_t> key, std::string_view text)
{
    return CompareFoldedRanges(key, text);
}

std::weak_ordering CompareFolded(std::string_view left, std::string_view right)
{
    return CompareFoldedRanges(left, right);
}

bool StartsWithFolded(std::span<const std::uint8_t> key, std::string_view prefix)
{
    return key.size() >= prefix.size() &&
           CompareFolded(key.first(prefix.size()), prefix) == std::weak_ordering::equivalent;
}
