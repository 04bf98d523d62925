// Decodes the input as a flags side file and reads the binkp host of every system it holds, as a
// call to a system that is no boss does.

#include <cstdint>
#include <span>
#include <vector>

#include "nodelist/flags_file.h"
#include "nodelist/internet_flags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<FlagsRecord> records;
    if (DecodeFlagsFile(std::span<const std::uint8_t>(data, size), records) != FlagsFileResult::Ok)
        return 0;
    for (const FlagsRecord& record : records) {
        (void)BinkpHostOf(record.address, record.systemName, record.flags);
        (void)IsHostName(record.systemName);
    }
    return 0;
}
