#include "core/temp_directory.h"

#include <filesystem>
#include <optional>
#include <unistd.h>

#include "core/configuration.h"
#include "core/log.h"
#include "core/secret_box.h"
#include "platform/directory_search.h"

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> RealPath(const std::string& path)
{
    std::error_code error;
    fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        return std::nullopt;
    return real;
}

bool IsInside(const fs::path& inner, const fs::path& outer)
{
    auto [outerEnd, innerAt] =
        std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

// Why emptying directory would delete files that are not ours; empty when it is safe.
std::string ReasonToKeep(const std::string& directory, const Configuration& configuration)
{
    std::optional<fs::path> temp = RealPath(directory);
    std::optional<fs::path> working = RealPath(".");
    if (!temp || !working)
        return "its place cannot be determined";
    if (*temp == *working)
        return "it is the working directory";
    for (const char* own : {kProfileName, kSecretKeyName}) {
        std::error_code error;
        if (fs::exists(*temp / own, error))
            return std::string("it holds ") + own;
    }
    const std::pair<const char*, const std::string*> others[] = {
        {"netmail", &configuration.dirNetmail},
        {"nodelist", &configuration.dirNodelist},
        {"incoming", &configuration.dirIncoming},
    };
    for (const auto& [name, path] : others) {
        std::optional<fs::path> other = path->empty() ? std::nullopt : RealPath(*path);
        if (other && IsInside(*other, *temp))
            return std::string(*other == *temp ? "it is the " : "it contains the ") + name +
                   " directory";
    }
    return {};
}

} // namespace

void ClearTempDirectory()
{
    Configuration configuration = SettingsSnapshot().configuration;
    const std::string& directory = configuration.dirTemp;
    if (directory.empty()) {
        WriteLog("Temp directory is not specified");
        return;
    }
    if (std::string reason = ReasonToKeep(directory, configuration); !reason.empty()) {
        std::string text = "Temp directory " + directory + " not cleared: " + reason;
        WriteLog("%s", text.c_str());
        ShowWarning(text);
        return;
    }
    WriteLog("Clearing temp-directory");
    for (const std::string& name : FindPlainFiles(directory, "*.*"))
        ::unlink((directory + name).c_str());
}
