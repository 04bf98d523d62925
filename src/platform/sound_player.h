#pragma once

#include <string>

// Sound is played by an outside audio player program (aplay by default); no audio device is
// needed for the program itself to run.
inline constexpr const char* kDefaultSoundPlayer = "aplay";

// True when the player program is installed.
[[nodiscard]] bool IsSoundPlayerAvailable(const std::string& player = kDefaultSoundPlayer);
// Starts the player on the file and returns at once.
void PlayWavFileAsync(const std::string& file, const std::string& player = kDefaultSoundPlayer);
