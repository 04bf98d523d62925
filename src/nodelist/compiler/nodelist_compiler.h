#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nodelist/compiler/raw_nodelist.h"
#include "nodelist/nodelist_files.h"

// The three files of a compiled nodelist, as bytes.
struct CompiledNodelist {
    std::vector<std::uint8_t> nodeData;
    std::vector<std::uint8_t> nodeIndex;
    std::vector<std::uint8_t> sysopIndex;
    std::vector<std::uint8_t> nodeFlags; // the side file of flags fields
    std::size_t records = 0;             // every system read
    std::size_t indexed = 0; // systems the indexes find: one per address, points with a known boss
    std::string failedInput; // the list that could not be read or was refused
};

// Every system gets a data record in list order. Of several systems with one address the indexes
// keep the last; a point is indexed only when its boss is.
CompiledNodelist CompileNodelistSystems(const std::vector<NodelistSystem>& systems);

// The systems the indexes keep, as positions in systems, in address order: the last of each
// address, and points whose boss is kept too.
std::vector<std::size_t> IndexedSystems(const std::vector<NodelistSystem>& systems);

enum class CompileResult : int {
    Ok = 0,
    InputUnreadable = 1,
    OutputFailed = 2,
    NoSystems = 3, // a list gave no system: no nodelist, or none of its lines could be read
    Nodediff = 4,  // a list is a nodediff, which must be applied to its nodelist first
};

// Reads the raw nodelist and any pointlists and writes the three files and the flags side file into
// outputDirectory, replacing the ones there (whatever the case of their names). Warnings name the
// file and line: a header CRC that does not match, lines skipped. Unless the result is Ok, the
// files there are left as they were.
[[nodiscard]] CompileResult CompileNodelistFiles(const std::vector<std::string>& inputPaths,
                                                 const std::string& outputDirectory,
                                                 std::vector<std::string>& warnings,
                                                 CompiledNodelist& compiled);
