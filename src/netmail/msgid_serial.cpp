#include "netmail/msgid_serial.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace {

// The last serial read from or written to the file: never given twice within the run.
std::uint32_t& LastInRun()
{
    static std::uint32_t last = 0;
    return last;
}

std::uint32_t ReadSerial(int fd)
{
    char text[16] = {};
    ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    std::uint32_t serial = 0;
    if (length > 0)
        (void)std::from_chars(text, text + length, serial);
    return serial;
}

void WriteSerial(int fd, std::uint32_t serial)
{
    char text[16];
    auto [end, error] = std::to_chars(text, text + sizeof text, serial);
    auto length = static_cast<std::size_t>(end - text);
    if (::pwrite(fd, text, length, 0) == static_cast<ssize_t>(length))
        (void)!::ftruncate(fd, static_cast<off_t>(length));
}

} // namespace

std::uint32_t NextMsgidSerial(std::time_t now)
{
    static std::mutex oneAtATime;
    std::scoped_lock hold(oneAtATime);
    std::uint32_t& last = LastInRun();
    // Locked against another program of this working directory writing a message meanwhile.
    UniqueFd file(::open(kMsgidSerialFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (file.IsValid() && ::flock(file.Get(), LOCK_EX) == 0)
        last = std::max(last, ReadSerial(file.Get()));
    std::uint32_t serial = std::max(static_cast<std::uint32_t>(now), last + 1);
    last = serial;
    if (file.IsValid())
        WriteSerial(file.Get(), serial);
    return serial;
}
