#pragma once

#include <string>

// Finds the audio player; true when sound can be played. Called once at start-up.
[[nodiscard]] bool SoundInit();
void SoundShutdown();
// Whether a sound plays only while sounds are on, or always (the Test buttons of the settings).
enum class SoundPlay { WhenEnabled, Always };

// Logs "SOUND: Now playing" and plays file without waiting, when sounds are on or when is
// SoundPlay::Always, and the player was found at start-up.
void PlaySound(const std::string& file, SoundPlay when);
