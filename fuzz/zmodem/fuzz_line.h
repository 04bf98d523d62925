#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zmodem.h"

// Callbacks over one small file in memory: what a fuzzed batch sends or receives.
class MemoryCallbacks : public zmodem::TransferCallbacks {
public:
    int StatusCallback(zmodem::StatusCode, std::span<const std::int64_t> values,
                       std::string_view) override;
    zmodem::ReceiveFileResult ReceiveFileCallback(std::string& name, std::int64_t size,
                                                  std::int64_t, std::int64_t, std::int64_t,
                                                  const zmodem::FileOptions&,
                                                  std::int64_t& offset) override;
    int NextFileCallback(std::string& name, std::int64_t& size, std::int64_t& fileTime,
                         std::uint32_t& fileMode, std::int64_t& filesLeft, std::int64_t& bytesLeft,
                         zmodem::FileOptions& options) override;
    int FileDoneCallback(std::string& name, std::int64_t, std::int64_t, bool,
                         std::int64_t) override;
    int SeekCallback(std::int64_t offset) override;
    int ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count) override;
    zmodem::WriteResult WriteCallback(std::span<const std::uint8_t> data) override;

private:
    std::vector<std::uint8_t> file_ = std::vector<std::uint8_t>(5000, 0x18);
    std::size_t position_ = 0;
    int filesGiven_ = 0;
    std::size_t received_ = 0;
};

// Turns a fuzz input into bytes on the line. An input starting with 'F' is a list of frames
// (kind, length, bytes) that get valid CRCs, so the fuzzer reaches past the checks; anything
// else goes on the line as it is.
[[nodiscard]] std::vector<std::uint8_t> LineBytes(const std::uint8_t* data, std::size_t size);

// Runs one batch in direction with the line bytes as everything the remote ever says.
void RunAgainstBytes(zmodem::Direction direction, const std::vector<std::uint8_t>& line);
