// Feeds arbitrary bytes as a name server's answer to the reader of binkp SRV records.
#include <climits>
#include <cstdint>

#include "session/binkp/host_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size <= INT_MAX)
        (void)binkp::ReadSrvAnswer(data, static_cast<int>(size));
    return 0;
}
