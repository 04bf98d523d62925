#include "session/inbound_file.h"

#include <sys/stat.h>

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

std::string UniqueName(const std::string& path)
{
    std::size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    const std::size_t nameLength = path.size() - nameStart;
    for (unsigned long counter = 0;; ++counter) {
        std::string digits = std::to_string(counter);
        if (digits.size() > nameLength)
            return {};
        std::string candidate = path.substr(0, path.size() - digits.size()) + digits;
        if (!IsNameTaken(candidate))
            return candidate;
    }
}
