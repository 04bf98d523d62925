#include "batch.h"

#include <algorithm>

#include "line.h"
#include "scratch_dir.h"

const std::vector<BatchFile>& StandardBatch()
{
    static const std::vector<BatchFile> files = [] {
        std::string everyByte;
        for (int round = 0; round < 3; ++round)
            for (int byte = 0; byte < 256; ++byte)
                everyByte.push_back(static_cast<char>(byte));
        everyByte += std::string(300, '\x18') + std::string(300, '\x11') +
                     "**\x18"
                     "B00";
        return std::vector<BatchFile>{
            {"empty.dat", ""},
            {"one.dat", "x"},
            {"random.bin", RandomBytes(1024 * 1024, 7)},
            {"every.bin", everyByte},
            {"name with space.txt", "a file whose name has a space\n"},
        };
    }();
    return files;
}

std::vector<std::string> WriteBatch(const std::string& directory,
                                    const std::vector<BatchFile>& files)
{
    std::vector<std::string> paths;
    for (const BatchFile& file : files) {
        paths.push_back(directory + "/" + file.name);
        WriteWholeFile(paths.back(), file.content);
    }
    return paths;
}

zmodem::CallRecord TestRecord(zmodem::Direction direction, int fd,
                              zmodem::TransferCallbacks& callbacks)
{
    zmodem::CallRecord record;
    record.direction = direction;
    record.portFd = fd;
    record.callbacks = &callbacks;
    record.timeoutMs = 1000;
    record.retryLimit = 3;
    return record;
}

std::int64_t LongestTimeout(const DirectoryCallbacks& callbacks)
{
    std::int64_t longest = 0;
    for (const DirectoryCallbacks::Status& status : callbacks.Statuses())
        if (status.code == zmodem::StatusCode::Timeout && !status.values.empty())
            longest = std::max(longest, status.values[0]);
    return longest;
}
