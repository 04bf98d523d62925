#pragma once

#include <optional>

#include "platform/profile_file.h"

// Opens "TW.INI"; on failure warns "Unable to open TW.INI" and gives none.
[[nodiscard]] std::optional<ProfileFile> OpenProfile();
