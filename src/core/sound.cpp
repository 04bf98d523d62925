#include "core/sound.h"

#include <atomic>

#include "core/configuration.h"
#include "core/log.h"
#include "platform/sound_player.h"

// Set once on the main thread before any worker starts.
static std::atomic<bool> playerFound{false};

bool SoundInit()
{
    playerFound = IsSoundPlayerAvailable();
    return playerFound;
}

void SoundShutdown() { playerFound = false; }

void PlaySound(const std::string& file, SoundPlay when)
{
    bool enabled = SettingsSnapshot().configuration.soundEnabled != 0;
    if (file.empty() || !(enabled || when == SoundPlay::Always))
        return;
    WriteLog("SOUND: Now playing >%s<", file.c_str());
    if (playerFound)
        PlayWavFileAsync(file);
}
