#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nodelist/v7_index.h"
#include "nodelist/v7_record.h"

// One system read from a raw nodelist or pointlist, ready to be compiled.
struct NodelistSystem {
    NetAddress address;
    V7Record record;
    std::string sysopKey;   // "Last, First" for the sysop index
    std::string systemName; // as the list writes it
    std::string flags;      // the whole flags field
};

// Reads one raw list, a nodelist or a pointlist in Boss form, and appends its systems in the order
// of the file. Down systems get no record. Each line that cannot be read adds a warning naming its
// line number and is skipped.
void ReadRawNodelist(const std::vector<std::string_view>& lines,
                     std::vector<NodelistSystem>& systems, std::vector<std::string>& warnings);
