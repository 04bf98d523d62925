#pragma once

#include <cstdint>
#include <vector>

// One key of an index file and the data-file offset of the record it stands for.
struct V7IndexItem {
    std::vector<std::uint8_t> key;
    std::int32_t dataOffset = 0;
};

// The whole index file for items already in key order: leaves filled greedily from block 1, then
// each index level above them, the root last. No index block is left without entries.
std::vector<std::uint8_t> BuildV7Index(const std::vector<V7IndexItem>& items);
