#pragma once

#include <string>

// Finds the audio player; true when sound can be played. Called once at start-up.
[[nodiscard]] bool SoundInit();
void SoundShutdown();
// Whether a sound plays only while sounds are on, or always (the Test buttons of the settings).
enum class SoundPlay { WhenEnabled, Always };

// When sounds are on (or when is SoundPlay::Always) and a file is set: logs "SOUND: Now playing"
// and plays the file without waiting, if the player was found at start-up.
void PlaySound(const std::string& file, SoundPlay when);
