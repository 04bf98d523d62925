#pragma once

#include <string>

enum class StarterResult { Written, AlreadyThere, Failed };

// Makes directory (and its parents) a working directory: when it holds no TW.INI yet, it gets the
// starter profile and the directories that profile names inside it. An existing TW.INI is left as
// it is. On Failed, reason says what could not be made.
[[nodiscard]] StarterResult PrepareWorkDirectory(const std::string& directory, std::string& reason);
