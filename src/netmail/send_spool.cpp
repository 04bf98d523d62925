#include "netmail/send_spool.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/format_text.h"
#include "platform/durable_file.h"
#include "platform/unique_fd.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSpoolFolder = "spool/";

// A fresh numbered folder in the spool, so that equal names of different files never meet.
bool MakeSpoolFolder(const std::string& spoolRoot, std::string& folder, std::string& error)
{
    if (::mkdir(spoolRoot.c_str(), 0700) != 0 && errno != EEXIST) {
        error = FormatText("Cannot create %s: %s", spoolRoot.c_str(), std::strerror(errno));
        return false;
    }
    for (unsigned number = 1; number != 0; ++number) {
        folder = spoolRoot + std::to_string(number) + "/";
        if (::mkdir(folder.c_str(), 0700) == 0)
            return true;
        if (errno != EEXIST) {
            error = FormatText("Cannot create %s: %s", folder.c_str(), std::strerror(errno));
            return false;
        }
    }
    error = "No free folder is left in " + spoolRoot;
    return false;
}

// A copy made for sending must be whole on disk before a message names it.
bool CopyDurably(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code failure;
    if (!fs::copy_file(from, to, fs::copy_options::none, failure)) {
        error = FormatText("Cannot copy %s to %s: %s", from.c_str(), to.c_str(),
                           failure.message().c_str());
        return false;
    }
    UniqueFd copy(::open(to.c_str(), O_RDONLY | O_CLOEXEC));
    if (!copy.IsValid() || !SyncFile(copy.Get())) {
        error = FormatText("Cannot write %s", to.c_str());
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

} // namespace

bool SpoolFile(const std::string& tempDirectory, const std::string& path, std::string& spooled,
               std::string& error)
{
    if (tempDirectory.empty()) {
        error = "No temp directory is set to hold a copy of " + path;
        return false;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "Cannot find the file " + path;
        return false;
    }
    std::string folder;
    if (!MakeSpoolFolder(tempDirectory + kSpoolFolder, folder, error))
        return false;
    spooled = folder + fs::path(path).filename().string();
    if (spooled.size() > kMaxAttachPath) {
        error = FormatText("The name of %s is too long to be sent", path.c_str());
    } else if (::link(path.c_str(), spooled.c_str()) == 0 || CopyDurably(path, spooled, error)) {
        return true;
    }
    ::rmdir(folder.c_str());
    return false;
}

bool IsSpooled(const std::string& tempDirectory, std::string_view path)
{
    return !tempDirectory.empty() && path.starts_with(tempDirectory + kSpoolFolder);
}

bool RemoveSpooled(const std::string& spooled)
{
    if (::unlink(spooled.c_str()) != 0)
        return false;
    (void)::rmdir(fs::path(spooled).parent_path().c_str());
    return true;
}
