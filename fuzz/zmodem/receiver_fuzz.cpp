#include "file_info.h"
#include "fuzz_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zmodem::FileInfo info;
    (void)zmodem::DecodeFileInfo({data, size}, info);
    RunAgainstBytes(zmodem::Direction::Receive, LineBytes(data, size));
    return 0;
}
