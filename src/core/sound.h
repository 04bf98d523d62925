#pragma once

#include <string>

// Finds the audio player; true when sound can be played. Called once at start-up.
[[nodiscard]] bool SoundInit();
void SoundShutdown();
// Logs "SOUND: Now playing" and plays file without waiting, when sounds are on or force is set
// (the Test buttons of the settings) and the player was found at start-up.
void PlaySound(const std::string& file, bool force);
