#include "session/binkp/inbound_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/inbound_file.h"

namespace {

constexpr const char* kPartialDirectory = ".partial/";
constexpr std::size_t kWriteBuffer = 256 * 1024;

void SetModified(const std::string& path, std::int64_t time)
{
    timespec times[2] = {{0, UTIME_NOW}, {static_cast<std::time_t>(time), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

std::string InboundStore::PartialPath(const std::string& name) const
{
    return incoming_ + kPartialDirectory + name;
}

// A partial file carries the remote's time: the same name and time with fewer bytes than offered
// is the file an earlier call began.
InboundStore::Offer InboundStore::Look(const std::string& name, std::int64_t size,
                                       std::int64_t time, std::int64_t& held) const
{
    held = 0;
    if (std::optional<FileStatus> done = FileExists(incoming_ + name);
        done && static_cast<std::int64_t>(done->size) == size && done->modified == time)
        return Offer::Have;
    if (std::optional<FileStatus> partial = FileExists(PartialPath(name));
        partial && partial->modified == time && static_cast<std::int64_t>(partial->size) <= size)
        held = static_cast<std::int64_t>(partial->size);
    return Offer::Take;
}

bool InboundStore::Open(const std::string& name, std::int64_t /*size*/, std::int64_t time,
                        std::int64_t offset)
{
    Keep();
    ::mkdir((incoming_ + kPartialDirectory).c_str(), 0700);
    const std::string path = PartialPath(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    if (::ftruncate(fd, offset) != 0 || ::lseek(fd, offset, SEEK_SET) != offset) {
        ::close(fd);
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    std::setvbuf(file, nullptr, _IOFBF, kWriteBuffer);
    file_.reset(file);
    name_ = name;
    time_ = time;
    return true;
}

bool InboundStore::Write(std::span<const std::uint8_t> data)
{
    return file_ && std::fwrite(data.data(), 1, data.size(), file_.get()) == data.size();
}

std::optional<std::string> InboundStore::Finish()
{
    if (!file_)
        return std::nullopt;
    bool written = std::fflush(file_.get()) == 0; // TEMP
    file_.reset();
    const std::string partial = PartialPath(name_);
    SetModified(partial, time_);
    if (!written)
        return std::nullopt;
    std::string path = incoming_ + name_;
    if (FileExists(path) || ::access(path.c_str(), F_OK) == 0)
        path = UniqueName(path);
    // link() fails rather than replace a file that appeared meanwhile.
    if (path.empty() || ::link(partial.c_str(), path.c_str()) != 0)
        return std::nullopt;
    ::unlink(partial.c_str());
    return path;
}

void InboundStore::Keep()
{
    if (!file_)
        return;
    std::fflush(file_.get());
    file_.reset();
    SetModified(PartialPath(name_), time_);
}
