#include "nodelist/compiler/v7_index_writer.h"

#include <algorithm>
#include <span>

#include "nodelist/v7_index.h"
#include "platform/little_endian.h"

namespace {
// A key on its way up: the smallest key of a subtree, its record and the subtree's block.
struct LevelItem {
    const std::vector<std::uint8_t>* key = nullptr;
    std::int32_t dataOffset = 0;
    std::int32_t child = 0;
};

// The items of one block before it is encoded. An index block's first item gives only its child.
struct PendingBlock {
    std::vector<LevelItem> items;
};
} // namespace

// Splits one level into blocks: an item that does not fit any more starts the next block.
static std::vector<PendingBlock> FillBlocks(const std::vector<LevelItem>& items, bool leaf)
{
    const std::size_t entrySize = leaf ? kV7LeafEntrySize : kV7IndexEntrySize;
    std::vector<PendingBlock> blocks(1);
    std::size_t used = kV7NodeHeaderSize;
    for (const LevelItem& item : items) {
        const bool storesKey = leaf || !blocks.back().items.empty();
        const std::size_t need = storesKey ? entrySize + item.key->size() : 0;
        if (!blocks.back().items.empty() && used + need > kV7BlockSize) {
            blocks.emplace_back();
            used = kV7NodeHeaderSize;
            if (leaf)
                used += entrySize + item.key->size();
        } else {
            used += need;
        }
        blocks.back().items.push_back(item);
    }
    // An index block holding only its first child would have no entries: some readers then lose
    // the subtree, so it takes one item over from its neighbour.
    if (!leaf && blocks.size() > 1 && blocks.back().items.size() == 1) {
        PendingBlock& previous = blocks[blocks.size() - 2];
        blocks.back().items.insert(blocks.back().items.begin(), previous.items.back());
        previous.items.pop_back();
    }
    return blocks;
}

static V7Block EncodeNodeBlock(const PendingBlock& pending, bool leaf, std::int32_t backLink,
                               std::int32_t forwardLink)
{
    V7Block bytes{};
    const std::span<std::uint8_t> block(bytes);
    const std::size_t skipped = leaf ? 0 : 1;
    const std::size_t count = pending.items.size() - skipped;
    std::size_t keyBytes = 0;
    for (std::size_t i = skipped; i < pending.items.size(); ++i)
        keyBytes += pending.items[i].key->size();
    std::size_t keyOffset = kV7BlockSize - keyBytes;

    WriteI32(block, kV7NodeFirst, leaf ? kV7LeafMarker : pending.items.front().child);
    WriteI32(block, kV7NodeBackLink, backLink);
    WriteI32(block, kV7NodeForwardLink, forwardLink);
    WriteU16(block, kV7NodeCount, static_cast<std::uint16_t>(count));
    WriteU16(block, kV7NodeKeysStart, static_cast<std::uint16_t>(keyOffset));
    std::size_t entry = kV7NodeHeaderSize;
    for (std::size_t i = skipped; i < pending.items.size(); ++i) {
        const LevelItem& item = pending.items[i];
        WriteU16(block, entry + kV7EntryKeyOffset, static_cast<std::uint16_t>(keyOffset));
        WriteU16(block, entry + kV7EntryKeyLength, static_cast<std::uint16_t>(item.key->size()));
        WriteI32(block, entry + kV7EntryDataOffset, item.dataOffset);
        if (!leaf)
            WriteI32(block, entry + kV7EntryChild, item.child);
        std::copy(item.key->begin(), item.key->end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(keyOffset));
        keyOffset += item.key->size();
        entry += leaf ? kV7LeafEntrySize : kV7IndexEntrySize;
    }
    return bytes;
}

std::vector<std::uint8_t> BuildV7Index(const std::vector<V7IndexItem>& items)
{
    std::vector<V7Block> blocks(1); // the control block comes last, when the tree is known
    std::vector<LevelItem> level;
    level.reserve(items.size());
    for (const V7IndexItem& item : items)
        level.push_back({&item.key, item.dataOffset, 0});

    V7ControlBlock control;
    control.lowLeaf = 1;
    bool leaf = true;
    while (true) {
        const std::vector<PendingBlock> pending = FillBlocks(level, leaf);
        const auto firstNumber = static_cast<std::int32_t>(blocks.size());
        const auto lastNumber = firstNumber + static_cast<std::int32_t>(pending.size()) - 1;
        std::vector<LevelItem> above;
        for (std::int32_t number = firstNumber; number <= lastNumber; ++number) {
            const PendingBlock& block = pending[static_cast<std::size_t>(number - firstNumber)];
            blocks.push_back(EncodeNodeBlock(block, leaf, number == firstNumber ? 0 : number - 1,
                                             number == lastNumber ? 0 : number + 1));
            if (!block.items.empty())
                above.push_back({block.items.front().key, block.items.front().dataOffset, number});
        }
        if (leaf)
            control.highLeaf = lastNumber;
        ++control.levels;
        if (pending.size() == 1) {
            control.root = lastNumber;
            break;
        }
        level = std::move(above);
        leaf = false;
    }
    control.highBlock = control.root;
    EncodeV7ControlBlock(control, blocks.front());

    std::vector<std::uint8_t> file;
    file.reserve(blocks.size() * kV7BlockSize);
    for (const V7Block& block : blocks)
        file.insert(file.end(), block.begin(), block.end());
    return file;
}
