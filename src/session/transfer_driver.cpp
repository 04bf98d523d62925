#include "session/transfer_driver.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/fixed_text.h"
#include "core/transfer_status.h"
#include "platform/clock.h"
#include "platform/window_port.h"
#include "session/inbound_file.h"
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
    record.callbacks = this;
    TransferMessage("ZModem %s is being initiated",
                    direction == zmodem::Direction::Receive ? "receiving" : "sending");
    int result = library.Transfer(record);
    currentFile_.reset(); // a batch that broke off leaves no file open
    currentEntry_ = nullptr;
    return result;
}

int TransferDriver::StatusCallback(zmodem::StatusCode code, std::span<const std::int64_t> values,
                                   std::string_view text)
{
    ReportTransferStatus(code, values, text, IsDebug());
    return 0;
}

void TransferDriver::StartFile(const std::string& path, std::int64_t size, std::int64_t fileTime)
{
    fileStart_ = CurrentTime();
    UpdateTransferStatus([&](TransferStatus& status) {
        SetField(status.currentFile, path);
        SetField(status.statusText, "");
        status.currentSize = static_cast<std::uint32_t>(size);
        status.bytesDone = 0;
        status.currentFileTime = static_cast<std::int32_t>(fileTime);
    });
    Windows().Send(Window::StatusPage, WMP_STATUS_NEWFILE);
}

// "year/month/day hour:minute" in local time: existing and offered files are compared by it.
static std::string MinuteText(std::time_t time)
{
    std::tm local = LocalTime(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

zmodem::ReceiveFileResult
TransferDriver::ReceiveFileCallback(std::string& name, std::int64_t size, std::int64_t fileTime,
                                    std::int64_t filesLeft, std::int64_t bytesLeft,
                                    const zmodem::FileOptions& options, std::int64_t& offset)
{
    // The remote chooses the name: keep its last component so the file stays in dirIncoming.
    std::optional<std::string> safeName = SafeInboundName(name);
    std::string shownName = safeName ? *safeName : std::string(".");
    std::string message =
        "Receving " + shownName + ", size " + std::to_string(size / 1024 + 1) + " Kb";
    if (offset != 0)
        message += ", starting at " + std::to_string(offset / 1024 + 1) + " Kb";
    TransferMessage("%s", message.c_str());
    const std::string remoteTime = MinuteText(static_cast<std::time_t>(fileTime));
    TransferMessage("Remote file time: %s", remoteTime.c_str());
    if (bytesLeft != 0)
        TransferMessage("%ld files left in %ld Kb", static_cast<long>(filesLeft),
                        static_cast<long>(bytesLeft / 1024));
    ListZModemOptions(options, IsDebug());
    if (!safeName) {
        TransferMessage("Unsafe file name %s refused, file skipped", shownName.c_str());
        name.clear();
        return zmodem::ReceiveFileResult::Take;
    }

    std::string path = std::string(config_.dirIncoming) + *safeName;
    offset = 0;
    bool resume = false;
    if (std::optional<FileStatus> existing = FileExists(path)) {
        TransferMessage("File %s already exists", safeName->c_str());
        const std::string localTime = MinuteText(existing->modified);
        if (localTime != remoteTime) {
            path = UniqueName(path);
            TransferMessage(localTime < remoteTime ? "Local file is older, receiving as %s"
                                                   : "Remote file is older, receiving as %s",
                            path.c_str());
        } else {
            message = "Local and remote file have the same date/time";
            auto localSize = static_cast<std::int64_t>(existing->size);
            if (localSize > size) {
                path = UniqueName(path);
                message += ", remote file is smaller, receiving as " + path;
            } else if (localSize < size) {
                message += ", local file is smaller, crash recovering";
                offset = localSize;
                resume = true;
            } else {
                message += " and size, skipping";
                name.clear();
                TransferMessage("%s", message.c_str());
                return zmodem::ReceiveFileResult::Take;
            }
            TransferMessage("%s", message.c_str());
        }
    }

    // A new file is created exclusively, so nothing that appeared meanwhile is overwritten.
    const char* mode = resume ? "r+" : "wb";
    std::FILE* file = nullptr;
    if (!path.empty())
        file = std::fopen(path.c_str(), resume ? "r+b" : "wbx");
    if (file == nullptr) {
        TransferMessage("Unable to open %s, file skipped (%s)", path.c_str(), mode);
        name.clear();
        offset = 0;
        return zmodem::ReceiveFileResult::CannotOpen;
    }
    if (resume)
        std::fseek(file, static_cast<long>(offset), SEEK_SET);
    currentFile_.reset(file);
    receivePath_ = path;
    TransferMessage("Receiving %s, %ld bytes", path.c_str(), static_cast<long>(size));
    StartFile(path, size, fileTime);
    return zmodem::ReceiveFileResult::Take;
}

int TransferDriver::NextFileCallback(std::string& name, std::int64_t& size, std::int64_t& fileTime,
                                     std::uint32_t& fileMode, std::int64_t& filesLeft,
                                     std::int64_t& bytesLeft, zmodem::FileOptions& options)
{
    ListZModemOptions(options, IsDebug());
    currentEntry_ = nullptr;
    name.clear(); // no name: nothing left to send
    for (;;) {
        std::size_t passedOver = 0;
        SendListEntry* entry = sendList_.First();
        for (; entry != nullptr && entry->offered != 0; entry = sendList_.Next(entry))
            ++passedOver;
        if (entry == nullptr) {
            if (IsDebug())
                TransferMessage("No more files to send");
            return 0;
        }
        const std::string path(entry->path);
        std::optional<FileStatus> status = FileExists(path);
        if (!status) {
            entry->offered = 1;
            TransferMessage("Unable to find %s, skipping", path.c_str());
            continue;
        }
        TransferMessage("Sending %s", path.c_str());
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            TransferMessage("Unable to open %s, skipping", path.c_str());
            entry->offered = 1;
            continue;
        }
        currentFile_.reset(file);
        currentEntry_ = entry;
        std::size_t slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        size = static_cast<std::int64_t>(status->size);
        filesLeft = static_cast<std::int64_t>(sendList_.Size() - passedOver);
        bytesLeft = 0;
        fileTime = status->modified;
        fileMode = status->mode;
        entry->offered = 1;
        StartFile(path, size, fileTime);
        return 0;
    }
}

int TransferDriver::FileDoneCallback(std::string& name, std::int64_t fileTime,
                                     std::int64_t retransmissions, bool success, std::int64_t bytes)
{
    std::time_t now = CurrentTime();
    currentFile_.reset();
    auto cps = static_cast<unsigned long>(bytes);
    if (now != fileStart_)
        cps = static_cast<unsigned long>(bytes) / static_cast<unsigned long>(now - fileStart_);
    if (success) {
        if (retransmissions != 0)
            TransferMessage("%s %ld bytes, %ld cps, %ld retransmits",
                            sending_ ? "Sent" : "Received", static_cast<long>(bytes),
                            static_cast<long>(cps), static_cast<long>(retransmissions));
        else
            TransferMessage("%s %ld bytes, %ld cps", sending_ ? "sent" : "received",
                            static_cast<long>(bytes), static_cast<long>(cps));
        if (sending_ && currentEntry_ != nullptr)
            currentEntry_->sent = 1;
    } else {
        TransferMessage("Failed to %s %s, %s %ld bytes, %ld cps, %ld retransmits",
                        sending_ ? "send" : "receive", name.c_str(), sending_ ? "sent" : "received",
                        static_cast<long>(bytes), static_cast<long>(cps),
                        static_cast<long>(retransmissions));
    }
    if (!sending_) {
        if (fileTime != 0) {
            timespec times[2] = {{now, 0}, {static_cast<std::time_t>(fileTime), 0}};
            ::utimensat(AT_FDCWD, receivePath_.c_str(), times, 0);
        } else {
            TransferMessage("Unable to reset filedate for %s", name.c_str());
        }
    }
    UpdateTransferStatus([](TransferStatus& status) { status.bytesDone = status.currentSize; });
    Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
    name.clear();
    return 0;
}

int TransferDriver::SeekCallback(std::int64_t offset)
{
    if (currentFile_)
        std::fseek(currentFile_.get(), static_cast<long>(offset), SEEK_SET);
    TransferMessage("Seeking to %ld", static_cast<long>(offset));
    return 0;
}

int TransferDriver::ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count)
{
    count = currentFile_ ? std::fread(buffer.data(), 1, buffer.size(), currentFile_.get()) : 0;
    return 0;
}

zmodem::WriteResult TransferDriver::WriteCallback(std::span<const std::uint8_t> data)
{
    if (currentFile_ && std::fwrite(data.data(), 1, data.size(), currentFile_.get()) == data.size())
        return zmodem::WriteResult::Written;
    return zmodem::WriteResult::NotWritten;
}
