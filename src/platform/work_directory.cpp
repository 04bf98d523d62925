#include "platform/work_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool EnterDirectory(const std::string& path, std::string& reason)
{
    if (::chdir(path.c_str()) == 0)
        return true;
    reason = std::strerror(errno);
    return false;
}

std::string UserWorkDirectory()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/tidewell";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/.local/share/tidewell";
}
