#include "core/starter_profile.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/starter_profile_text.h"
#include "platform/replacement_file.h"

// The values of the Directory settings (dirNetmail=netmail/ ...), relative to the working
// directory.
static std::vector<std::string> StarterDirectories()
{
    std::vector<std::string> directories;
    std::string_view rest = kStarterProfile;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (line.starts_with("dir") && equals != std::string_view::npos)
            directories.emplace_back(line.substr(equals + 1));
    }
    return directories;
}

StarterResult PrepareWorkDirectory(const std::string& directory, std::string& reason)
{
    const std::filesystem::path root(directory);
    std::error_code error;
    if (std::filesystem::exists(root / "TW.INI", error))
        return StarterResult::AlreadyThere;
    for (const std::string& inside : StarterDirectories()) {
        std::filesystem::create_directories(root / inside, error);
        if (error) {
            reason = "cannot make " + (root / inside).string() + ": " + error.message();
            return StarterResult::Failed;
        }
    }
    ReplacementFile profile((root / "TW.INI").string());
    if (!profile.Write(kStarterProfile) || !profile.Commit()) {
        reason = "cannot write " + (root / "TW.INI").string();
        return StarterResult::Failed;
    }
    return StarterResult::Written;
}
