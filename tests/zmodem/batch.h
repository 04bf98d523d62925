#pragma once

#include <string>
#include <vector>

#include "directory_callbacks.h"
#include "zmodem.h"

// The files every batch test moves: empty, one byte, 1 MiB of random data, every byte value
// (ZDLE and XON runs included), and a name with a space.
struct BatchFile {
    std::string name;
    std::string content;
};

[[nodiscard]] const std::vector<BatchFile>& StandardBatch();
// Writes the files into directory and gives their paths in order.
[[nodiscard]] std::vector<std::string> WriteBatch(const std::string& directory,
                                                  const std::vector<BatchFile>& files);

// A record for tests: short time-outs so that failures come quickly.
[[nodiscard]] zmodem::CallRecord TestRecord(zmodem::Direction direction, int fd,
                                            zmodem::TransferCallbacks& callbacks);

// The longest wait the engine reported as a time-out, in seconds (0: none).
[[nodiscard]] std::int64_t LongestTimeout(const DirectoryCallbacks& callbacks);
