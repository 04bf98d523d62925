#include "fuzz_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunAgainstBytes(zmodem::Direction::Send, LineBytes(data, size));
    return 0;
}
