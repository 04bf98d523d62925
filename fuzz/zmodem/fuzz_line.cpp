#include "fuzz_line.h"

#include <algorithm>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "frame_writer.h"

int MemoryCallbacks::StatusCallback(zmodem::StatusCode, std::span<const std::int64_t> values,
                                    std::string_view)
{
    if (values.size() > 10)
        std::abort();
    return 0;
}

zmodem::ReceiveFileResult MemoryCallbacks::ReceiveFileCallback(std::string& name, std::int64_t size,
                                                               std::int64_t, std::int64_t,
                                                               std::int64_t,
                                                               const zmodem::FileOptions&,
                                                               std::int64_t& offset)
{
    if (name.size() % 3 == 0) // skip some, resume some, take the rest
        name.clear();
    else if (name.size() % 3 == 1)
        offset = size / 2;
    return zmodem::ReceiveFileResult::Take;
}

int MemoryCallbacks::NextFileCallback(std::string& name, std::int64_t& size, std::int64_t& fileTime,
                                      std::uint32_t& fileMode, std::int64_t& filesLeft,
                                      std::int64_t&, zmodem::FileOptions&)
{
    if (filesGiven_ == 2)
        return 0;
    ++filesGiven_;
    name = "file" + std::to_string(filesGiven_);
    size = static_cast<std::int64_t>(file_.size());
    fileTime = 1700000000;
    fileMode = 0100644;
    filesLeft = 3 - filesGiven_;
    position_ = 0;
    return 0;
}

int MemoryCallbacks::FileDoneCallback(std::string& name, std::int64_t, std::int64_t, bool,
                                      std::int64_t)
{
    name.clear();
    return 0;
}

int MemoryCallbacks::SeekCallback(std::int64_t offset)
{
    if (offset < 0 || static_cast<std::size_t>(offset) > file_.size())
        return 1;
    position_ = static_cast<std::size_t>(offset);
    return 0;
}

int MemoryCallbacks::ReadCallback(std::span<std::uint8_t> buffer, std::size_t& count)
{
    count = std::min(buffer.size(), file_.size() - position_);
    std::copy_n(file_.begin() + static_cast<long>(position_), count, buffer.begin());
    position_ += count;
    return 0;
}

zmodem::WriteResult MemoryCallbacks::WriteCallback(std::span<const std::uint8_t> data)
{
    received_ += data.size();
    return zmodem::WriteResult::Written;
}

std::vector<std::uint8_t> LineBytes(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || data[0] != 'F')
        return {data, data + size};
    using namespace zmodem;
    std::vector<std::uint8_t> line;
    EscapeTable escape = MakeEscapeTable(false);
    std::size_t at = 1;
    while (at + 2 <= size) {
        std::uint8_t kind = data[at];
        std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::uint8_t* bytes = data + at + 2;
        at += 2 + length;
        Header header;
        header.type = length > 0 ? bytes[0] : 0;
        for (std::size_t i = 0; i < 4 && i + 1 < length; ++i)
            header.data[i] = bytes[i + 1];
        CrcKind crc = (kind & 0x10) ? CrcKind::Crc32 : CrcKind::Crc16;
        static const FrameEnd ends[] = {FrameEnd::Zcrce, FrameEnd::Zcrcg, FrameEnd::Zcrcq,
                                        FrameEnd::Zcrcw};
        switch (kind % 4) {
        case 0: AppendHexHeader(line, header); break;
        case 1: AppendBinaryHeader(line, header, crc, escape); break;
        case 2: AppendSubpacket(line, {bytes, length}, ends[(kind >> 2) % 4], crc, escape); break;
        case 3: line.insert(line.end(), bytes, bytes + length); break;
        }
    }
    return line;
}

void RunAgainstBytes(zmodem::Direction direction, const std::vector<std::uint8_t>& line)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        std::abort();
    int size = 4 * 1024 * 1024;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t wrote = ::write(fds[0], line.data() + done, line.size() - done);
        if (wrote <= 0)
            std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    ::shutdown(fds[0], SHUT_WR); // the remote says nothing more: the batch must end now
    MemoryCallbacks callbacks;
    zmodem::CallRecord record;
    record.direction = direction;
    record.portFd = fds[1];
    record.callbacks = &callbacks;
    record.timeoutMs = 50;
    record.retryLimit = 3;
    record.finalWaitMs = 10;
    (void)zmodem::Transfer(record);
    ::close(fds[0]);
    ::close(fds[1]);
}
