#include "session/inbound_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/number_text.h"
#include "session/alternative_name.h"
#include "session/transfer_message.h"

// How much arrives before its write-back is started.
static constexpr std::int64_t kWriteBackEvery = 4 * 1024 * 1024;

std::optional<std::string> SafeInboundName(std::string_view remoteName)
{
    std::size_t slash = remoteName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        remoteName.remove_prefix(slash + 1);
    if (remoteName.empty() || remoteName == "." || remoteName == "..")
        return std::nullopt;
    std::string name(remoteName);
    for (char& c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '_';
    }
    return name;
}

std::optional<FileStatus> FileExists(const std::string& path) { return QueryFileStatus(path); }

// Any entry counts here, not only ordinary files: the new name must be free for an exclusive
// create.
static bool IsNameTaken(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// A free name for the file beside the one that took its name.
static std::string AlternativePath(const std::string& directory, const std::string& name)
{
    return directory + AlternativeName(name, [&](const std::string& candidate) {
               return IsNameTaken(directory + candidate);
           });
}

std::string MinuteText(std::time_t time)
{
    std::tm local = LocalTime(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

// Where the rules put a file whose name is taken in dirIncoming; none when it is the same file.
static std::optional<std::string> PlaceBesideExisting(const std::string& directory,
                                                      const std::string& safeName,
                                                      const FileStatus& existing, std::int64_t size,
                                                      std::int64_t fileTime)
{
    TransferMessage("File %s already exists", safeName.c_str());
    // To the second: a file taken for the one we hold is confirmed, and the remote deletes it.
    const auto remoteTime = static_cast<std::time_t>(fileTime);
    if (existing.modified != remoteTime) {
        std::string path = AlternativePath(directory, safeName);
        TransferMessage(existing.modified < remoteTime ? "Local file is older, receiving as %s"
                                                       : "Remote file is older, receiving as %s",
                        path.c_str());
        return path;
    }
    std::string message = "Local and remote file have the same date/time";
    auto localSize = static_cast<std::int64_t>(existing.size);
    if (localSize == size) {
        TransferMessage("%s and size, skipping", message.c_str());
        return std::nullopt;
    }
    // A file in dirIncoming is whole: the partial files wait elsewhere. So a smaller one is
    // another file and is never written to.
    std::string path = AlternativePath(directory, safeName);
    message += localSize > size ? ", remote file is smaller, receiving as "
                                : ", local file is smaller, receiving as ";
    TransferMessage("%s%s", message.c_str(), path.c_str());
    return path;
}

bool HasPartialFiles(const std::string& dirIncoming)
{
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(dirIncoming + kPartialDirectory, error)) {
        if (entry.is_regular_file(error))
            return true;
    }
    return false;
}

int RemoveStalePartials(const std::string& dirIncoming, std::time_t now)
{
    const std::string directory = dirIncoming + kPartialDirectory;
    std::error_code error;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string path = entry.path().string();
        struct stat status;
        // The change time: a partial's own date may be the remote's, set just before a failed
        // rename.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            now - status.st_ctime < kStalePartialAge || ::unlink(path.c_str()) != 0)
            continue;
        WriteLog("Removed %s, a partial file untouched for %lld days", path.c_str(),
                 static_cast<long long>((now - status.st_ctime) / (24 * 60 * 60)));
        ++removed;
    }
    return removed;
}

// Size and date lead the partial file's name, so that only the same file resumes it. A name too
// long to follow them is cut and told apart from others by a digest of the whole.
static std::string PartialName(std::int64_t size, std::int64_t fileTime, const std::string& name)
{
    const std::string prefix = std::to_string(size) + "." + std::to_string(fileTime) + ".";
    if (prefix.size() + name.size() <= NAME_MAX)
        return prefix + name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    (void)EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha256(), nullptr);
    std::string tag = "~";
    for (unsigned int i = 0; i < std::min(length, 16u); ++i)
        AppendHexByte(tag, digest[i]);
    return prefix + name.substr(0, NAME_MAX - prefix.size() - tag.size()) + tag;
}

InboundDecision InboundFile::Open(const std::string& dirIncoming, std::string_view remoteName,
                                  std::int64_t size, std::int64_t fileTime)
{
    fd_.Reset();
    offset_ = 0;
    fileTime_ = fileTime;
    std::optional<std::string> safeName = SafeInboundName(remoteName);
    if (!safeName) {
        TransferMessage("Unsafe file name %s refused, file skipped",
                        std::string(remoteName).c_str());
        return InboundDecision::Refused;
    }
    directory_ = dirIncoming;
    name_ = *safeName;
    finalPath_ = dirIncoming + *safeName;
    if (std::optional<FileStatus> existing = FileExists(finalPath_)) {
        std::optional<std::string> place =
            PlaceBesideExisting(dirIncoming, *safeName, *existing, size, fileTime);
        if (!place)
            return InboundDecision::AlreadyHere;
        finalPath_ = *place;
    }

    const std::string partialDirectory = dirIncoming + kPartialDirectory;
    if (::mkdir(partialDirectory.c_str(), 0755) != 0 && errno != EEXIST) {
        TransferMessage("Unable to create %s (%s), file not received", partialDirectory.c_str(),
                        std::strerror(errno));
        return InboundDecision::CannotStore;
    }
    partialPath_ = partialDirectory + PartialName(size, fileTime, *safeName);
    fd_.Reset(::open(partialPath_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat status;
    if (!fd_.IsValid() || ::fstat(fd_.Get(), &status) != 0) {
        TransferMessage("Unable to open %s (%s), file not received", partialPath_.c_str(),
                        std::strerror(errno));
        fd_.Reset();
        return InboundDecision::CannotStore;
    }
    offset_ = status.st_size <= size ? status.st_size : 0;
    if (offset_ > 0)
        TransferMessage("Resuming %s at %lld bytes", safeName->c_str(),
                        static_cast<long long>(offset_));
    if ((offset_ == 0 && ::ftruncate(fd_.Get(), 0) != 0) || !Seek(offset_)) {
        TransferMessage("Unable to open %s (%s), file not received", partialPath_.c_str(),
                        std::strerror(errno));
        fd_.Reset();
        return InboundDecision::CannotStore;
    }
    return InboundDecision::Receive;
}

bool InboundFile::Seek(std::int64_t offset)
{
    if (!fd_.IsValid() || ::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) != offset)
        return false;
    written_ = writeBackAt_ = offset;
    return true;
}

bool InboundFile::Write(std::span<const std::uint8_t> data)
{
    while (fd_.IsValid() && !data.empty()) {
        ssize_t written = ::write(fd_.Get(), data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data = data.subspan(static_cast<std::size_t>(written));
        written_ += written;
    }
    if (fd_.IsValid() && written_ - writeBackAt_ >= kWriteBackEvery) {
        if (!writeBack_)
            writeBack_ = std::make_unique<BackgroundWriteBack>(fd_.Get());
        writeBack_->Start(writeBackAt_, written_ - writeBackAt_);
        writeBackAt_ = written_;
    }
    return fd_.IsValid();
}

void InboundFile::StartWriteBack()
{
    if (!fd_.IsValid() || written_ <= writeBackAt_)
        return;
    StartWriteBackOf(fd_.Get(), writeBackAt_, written_ - writeBackAt_);
    writeBackAt_ = written_;
}

bool InboundFile::Flush()
{
    writeBack_.reset(); // what it started is waited for by the flush anyway
    if (!fd_.IsValid())
        return false;
    if (SyncFile(fd_.Get()))
        return true;
    fd_.Reset();
    return NotStored();
}

// Gives the flushed file its date and moves it into dirIncoming.
bool InboundFile::Place()
{
    if (fileTime_ != 0) {
        timespec times[2] = {{0, UTIME_NOW}, {static_cast<std::time_t>(fileTime_), 0}};
        (void)::futimens(fd_.Get(), times); // a lost date is logged by the caller's rules
    }
    bool stored = ::close(fd_.Release()) == 0;
    while (stored) {
        RenameResult renamed = RenameWithoutReplacing(partialPath_, finalPath_);
        if (renamed == RenameResult::Renamed)
            return true;
        if (renamed == RenameResult::Failed) {
            stored = false;
        } else {
            const std::string taken = finalPath_; // a file of that name appeared meanwhile
            finalPath_ = AlternativePath(directory_, name_);
            TransferMessage("%s appeared meanwhile, receiving as %s", taken.c_str(),
                            finalPath_.c_str());
        }
    }
    return NotStored();
}

bool InboundFile::NotStored() const
{
    TransferMessage("Unable to store %s, kept as %s", finalPath_.c_str(), partialPath_.c_str());
    return false;
}

bool InboundFile::Complete()
{
    InboundFile* self = this;
    return CompleteTogether({&self, 1}).front();
}

std::vector<bool> CompleteTogether(std::span<InboundFile* const> files)
{
    // Each file's write-back starts before the first flush waits, so that one commit of the file
    // system takes them all.
    for (InboundFile* file : files)
        file->StartWriteBack();
    std::vector<bool> stored;
    for (InboundFile* file : files)
        stored.push_back(file->Flush());
    std::vector<std::string> directories;
    for (std::size_t i = 0; i < files.size(); ++i) {
        stored[i] = stored[i] && files[i]->Place();
        const std::string& path = files[i]->finalPath_;
        const std::string directory = path.substr(0, path.rfind('/') + 1);
        if (stored[i] &&
            std::find(directories.begin(), directories.end(), directory) == directories.end())
            directories.push_back(directory);
    }
    for (const std::string& directory : directories)
        (void)SyncDirectory(directory);
    return stored;
}
