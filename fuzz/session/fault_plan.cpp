#include "fault_plan.h"

#include <iterator>
#include <sys/stat.h>

std::optional<Fault> FaultFromBytes(std::span<const std::uint8_t, kFaultPlanBytes> bytes,
                                    int lineFd)
{
    static constexpr FaultOperation kOperations[] = {FaultOperation::Read, FaultOperation::Write,
                                                     FaultOperation::Seek, FaultOperation::Sync,
                                                     FaultOperation::Rename};
    const std::size_t operation = bytes[0] % (std::size(kOperations) + 1);
    if (operation == 0)
        return std::nullopt;
    std::string target;
    switch (bytes[1] % 4) {
    case 0: {
        struct stat line {};
        if (::fstat(lineFd, &line) == 0) // the other end is the harness's: leave it alone
            target = "socket:[" + std::to_string(line.st_ino) + "]";
        break;
    }
    case 1: target = "/in/"; break;
    case 2: target = "/out/"; break;
    default: break; // every call: the log's too
    }
    return Fault{kOperations[operation - 1], target, 1 + bytes[2]};
}
