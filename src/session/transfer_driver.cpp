#include "session/transfer_driver.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fixed_text.h"
#include "core/transfer_status.h"
#include "platform/clock.h"
#include "platform/window_port.h"
#include "session/inbound_file.h"
#include "session/sent_file.h"
#include "session/transfer_message.h"

int TransferDriver::SendFiles(const ProtocolLibrary& library, int portFd)
{
    sending_ = true;
    return StartTransfer(library, portFd, zmodem::Direction::Send);
}

int TransferDriver::ReceiveFiles(const ProtocolLibrary& library, int portFd)
{
    sending_ = false;
    return StartTransfer(library, portFd, zmodem::Direction::Receive);
}

int TransferDriver::StartTransfer(const ProtocolLibrary& library, int portFd,
                                  zmodem::Direction direction)
{
    zmodem::CallRecord record;
    record.direction = direction;
    record.portFd = portFd;
    record.cutFd = cutFd_;
    record.callbacks = this;
    TransferMessage("ZModem %s is being initiated",
                    direction == zmodem::Direction::Receive ? "receiving" : "sending");
    int result = library.Transfer(record);
    sendFile_.Reset(); // a batch that broke off leaves no file open
    inbound_.Keep();
    currentEntry_ = nullptr;
    return result;
}

int TransferDriver::StatusCallback(zmodem::StatusCode code, std::span<const std::int64_t> values,
                                   std::string_view text)
{
    ReportTransferStatus(code, values, text, IsDebug());
    return 0;
}

void TransferDriver::StartFile(const std::string& path, std::int64_t size, std::int64_t fileTime,
                               std::int64_t startOffset)
{
    fileStart_ = CurrentTime();
    UpdateTransferStatus([&](TransferStatus& status) {
        SetField(status.currentFile, path);
        SetField(status.statusText, "");
        status.currentSize = static_cast<std::uint32_t>(size);
        status.bytesDone = static_cast<std::uint32_t>(startOffset);
        status.startOffset = static_cast<std::uint32_t>(startOffset);
        status.currentFileTime = static_cast<std::int32_t>(fileTime);
    });
    Windows().Send(Window::StatusPage, WMP_STATUS_NEWFILE);
}

zmodem::ReceiveFileResult
TransferDriver::ReceiveFileCallback(std::string& name, std::int64_t size, std::int64_t fileTime,
                                    std::int64_t filesLeft, std::int64_t bytesLeft,
                                    const zmodem::FileOptions& options, std::int64_t& offset)
{
    // The remote chooses the name: keep its last component so the file stays in dirIncoming.
    std::optional<std::string> safeName = SafeInboundName(name);
    std::string shownName = safeName ? *safeName : std::string(".");
    std::string message = "Receving " + shownName + ", size " + std::to_string(size) + " bytes";
    if (offset != 0)
        message += ", starting at " + std::to_string(offset) + " bytes";
    TransferMessage("%s", message.c_str());
    const std::string remoteTime = MinuteText(static_cast<std::time_t>(fileTime));
    TransferMessage("Remote file time: %s", remoteTime.c_str());
    if (bytesLeft != 0)
        TransferMessage("%ld files left in %ld bytes", static_cast<long>(filesLeft),
                        static_cast<long>(bytesLeft));
    ListZModemOptions(options, IsDebug());
    offset = 0;
    switch (inbound_.Open(config_.dirIncoming, name, size, fileTime)) {
    case InboundDecision::AlreadyHere:
    case InboundDecision::Refused: name.clear(); return zmodem::ReceiveFileResult::Take;
    case InboundDecision::CannotStore: name.clear(); return zmodem::ReceiveFileResult::CannotOpen;
    case InboundDecision::Receive: break;
    }
    offset = inbound_.Offset();
    receivePath_ = inbound_.FinalPath();
    TransferMessage("Receiving %s, %ld bytes", receivePath_.c_str(), static_cast<long>(size));
    StartFile(receivePath_, size, fileTime, offset);
    return zmodem::ReceiveFileResult::Take;
}

int TransferDriver::NextFileCallback(std::string& name, std::int64_t& size, std::int64_t& fileTime,
                                     std::uint32_t& fileMode, std::int64_t& filesLeft,
                                     std::int64_t& bytesLeft, zmodem::FileOptions& options)
{
    ListZModemOptions(options, IsDebug());
    sending_ = true; // only a send batch asks for files
    currentEntry_ = nullptr;
    name.clear(); // no name: nothing left to send
    for (;;) {
        auto next = std::find_if(sendList_.begin(), sendList_.end(),
                                 [](const SendListEntry& entry) { return entry.offered == 0; });
        if (next == sendList_.end()) {
            if (IsDebug())
                TransferMessage("No more files to send");
            return 0;
        }
        const auto passedOver = static_cast<std::size_t>(std::distance(sendList_.begin(), next));
        SendListEntry* entry = &*next;
        const std::string path(entry->path);
        std::optional<FileStatus> status = FileExists(path);
        if (!status) {
            entry->offered = 1;
            TransferMessage("Unable to find %s, skipping", path.c_str());
            continue;
        }
        TransferMessage("Sending %s", path.c_str());
        sendFile_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!sendFile_.IsValid()) {
            TransferMessage("Unable to open %s, skipping", path.c_str());
            entry->offered = 1;
            continue;
        }
        sendStatus_ = *status;
        readPosition_ = 0;
        currentEntry_ = entry;
        std::size_t slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        size = static_cast<std::int64_t>(status->size);
        filesLeft = static_cast<std::int64_t>(sendList_.Size() - passedOver);
        bytesLeft = 0;
        fileTime = status->modified;
        fileMode = status->mode;
        entry->offered = 1;
        StartFile(path, size, fileTime, 0);
        return 0;
    }
}

int TransferDriver::FileDoneCallback(std::string& name, std::int64_t fileTime,
                                     std::int64_t retransmissions, bool success, std::int64_t bytes)
{
    std::time_t now = CurrentTime();
    sendFile_.Reset();
    auto cps = static_cast<unsigned long>(bytes);
    if (now != fileStart_)
        cps = static_cast<unsigned long>(bytes) / static_cast<unsigned long>(now - fileStart_);
    int result = 0;
    if (success && !sending_ && !inbound_.Complete()) {
        success = false;
        result = 1; // the remote must keep the file
    }
    if (success) {
        if (retransmissions != 0)
            TransferMessage("%s %ld bytes, %ld cps, %ld retransmits",
                            sending_ ? "Sent" : "Received", static_cast<long>(bytes),
                            static_cast<long>(cps), static_cast<long>(retransmissions));
        else
            TransferMessage("%s %ld bytes, %ld cps", sending_ ? "sent" : "received",
                            static_cast<long>(bytes), static_cast<long>(cps));
        if (sending_ && currentEntry_ != nullptr)
            MarkSentWhenWhole(*currentEntry_, sendStatus_, readPosition_);
    } else {
        TransferMessage("Failed to %s %s, %s %ld bytes, %ld cps, %ld retransmits",
                        sending_ ? "send" : "receive", name.c_str(), sending_ ? "sent" : "received",
                        static_cast<long>(bytes), static_cast<long>(cps),
                        static_cast<long>(retransmissions));
    }
    if (!sending_) {
        inbound_.Keep(); // what arrived of a failed file waits for the next call
        if (fileTime == 0)
            TransferMessage("Unable to reset filedate for %s", name.c_str());
    }
    UpdateTransferStatus([](TransferStatus& status) { status.bytesDone = status.currentSize; });
    Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
    name.clear();
    return result;
}

int TransferDriver::SeekCallback(std::int64_t offset)
{
    TransferMessage("Seeking to %ld", static_cast<long>(offset));
    if (!sending_)
        return inbound_.Seek(offset) ? 0 : 1;
    if (::lseek(sendFile_.Get(), static_cast<off_t>(offset), SEEK_SET) != offset) {
        TransferMessage("Unable to seek in %s", currentEntry_->path.c_str());
        return 1;
    }
    // The receiver's first position: it holds the part before it from an earlier call.
    if (readPosition_ == 0)
        UpdateTransferStatus([&](TransferStatus& status) {
            status.bytesDone = static_cast<std::uint32_t>(offset);
            status.startOffset = static_cast<std::uint32_t>(offset);
        });
    readPosition_ = offset;
    return 0;
}

int TransferDriver::ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count)
{
    count = 0;
    for (;;) {
        ssize_t got = ::read(sendFile_.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            TransferMessage("Unable to read %s", currentEntry_->path.c_str());
            return 1;
        }
        count = static_cast<std::size_t>(got);
        readPosition_ += got;
        return 0;
    }
}

zmodem::WriteResult TransferDriver::WriteCallback(std::span<const std::uint8_t> data)
{
    if (inbound_.Write(data))
        return zmodem::WriteResult::Written;
    TransferMessage("Unable to write %s", inbound_.FinalPath().c_str());
    return zmodem::WriteResult::NotWritten;
}
