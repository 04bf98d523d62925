#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "core/configuration.h"
#include "core/record_list.h"
#include "core/send_list.h"
#include "platform/unique_fd.h"
#include "session/inbound_file.h"
#include "session/protocol_library.h"
#include "zmodem/zmodem.h"

// The program's side of the ZModem transfer: runs one send or receive batch through the protocol
// module and does all file and status work the engine calls back for. Inbound files appear in
// dirIncoming only when whole and never replace an existing file; a file sent is marked sent
// only when it went out whole and unchanged. Poll thread only.
class TransferDriver : public zmodem::TransferCallbacks {
public:
    // cutFd: a LineCut's WakeFd that ends a batch at once, or -1.
    TransferDriver(const Configuration& config, RecordList<SendListEntry>& sendList, int cutFd = -1)
        : config_(config)
        , sendList_(sendList)
        , cutFd_(cutFd)
    {
    }

    // Each gives the module's result, 0 when the batch succeeded.
    [[nodiscard]] int SendFiles(const ProtocolLibrary& library, int portFd);
    [[nodiscard]] int ReceiveFiles(const ProtocolLibrary& library, int portFd);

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
    [[nodiscard]] int StartTransfer(const ProtocolLibrary& library, int portFd,
                                    zmodem::Direction direction);
    [[nodiscard]] bool IsDebug() const { return config_.optionDebugZModem != 0; }
    void StartFile(const std::string& path, std::int64_t size, std::int64_t fileTime,
                   std::int64_t startOffset);

    const Configuration& config_;
    RecordList<SendListEntry>& sendList_;
    int cutFd_;
    bool sending_ = false;
    UniqueFd sendFile_;
    FileStatus sendStatus_; // the file being sent as it was when offered
    std::int64_t readPosition_ = 0;
    SendListEntry* currentEntry_ = nullptr;
    InboundFile inbound_;
    std::string receivePath_; // where the inbound file in progress will be put
    std::time_t fileStart_ = 0;
};
