#include "core/profile_access.h"

#include "core/configuration.h"
#include "core/log.h"

std::optional<ProfileFile> OpenProfile()
{
    std::optional<ProfileFile> profile = ProfileFile::Open(kProfileName);
    if (!profile)
        ShowWarning("Unable to open TW.INI");
    return profile;
}
