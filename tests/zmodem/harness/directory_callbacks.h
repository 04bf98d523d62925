#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "zmodem.h"

// Callbacks that send files by path and receive them into one directory, and remember what the
// engine reported.
class DirectoryCallbacks : public zmodem::TransferCallbacks {
public:
    struct Status {
        zmodem::StatusCode code;
        std::vector<std::int64_t> values;
    };
    struct FileDone {
        std::string name;
        bool success = false;
        std::int64_t bytes = 0;
        std::int64_t retransmissions = 0;
    };

    explicit DirectoryCallbacks(std::string inbound = {});
    ~DirectoryCallbacks() override;

    void Send(const std::string& path) { toSend_.push_back(path); }
    void Skip(const std::string& name) { skip_.insert(name); }
    // An inbound file that exists already is continued from its end.
    void ResumeExisting() { resume_ = true; }
    // Called after every write with the bytes written in this batch so far.
    std::function<void(std::int64_t)> onWrite;
    // Called after every read with the bytes read in this batch so far.
    std::function<void(std::int64_t)> onRead;

    [[nodiscard]] bool Reported(zmodem::StatusCode code) const;
    const std::vector<Status>& Statuses() const { return statuses_; }
    const std::vector<FileDone>& Done() const { return done_; }
    const std::vector<std::string>& Offered() const { return offered_; }
    std::int64_t LastOffset() const { return lastOffset_; }

    int StatusCallback(zmodem::StatusCode code, std::span<const std::int64_t> values,
                       std::string_view text) override;
    zmodem::ReceiveFileResult ReceiveFileCallback(std::string& name, std::int64_t size,
                                                  std::int64_t fileTime, std::int64_t filesLeft,
                                                  std::int64_t bytesLeft,
                                                  const zmodem::FileOptions& options,
                                                  std::int64_t& offset) override;
    int NextFileCallback(std::string& name, std::int64_t& size, std::int64_t& fileTime,
                         std::uint32_t& fileMode, std::int64_t& filesLeft, std::int64_t& bytesLeft,
                         zmodem::FileOptions& options) override;
    int FileDoneCallback(std::string& name, std::int64_t fileTime, std::int64_t retransmissions,
                         bool success, std::int64_t bytes) override;
    int SeekCallback(std::int64_t offset) override;
    int ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count) override;
    zmodem::WriteResult WriteCallback(std::span<const std::uint8_t> data) override;

private:
    std::string inbound_;
    std::deque<std::string> toSend_;
    std::set<std::string> skip_;
    bool resume_ = false;
    int fd_ = -1;
    std::string currentPath_;
    std::int64_t written_ = 0;
    std::int64_t read_ = 0;
    std::int64_t lastOffset_ = 0;
    std::vector<Status> statuses_;
    std::vector<FileDone> done_;
    std::vector<std::string> offered_;
};
