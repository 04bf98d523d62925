#include "platform/sound_player.h"

#include "platform/program_start.h"

bool IsSoundPlayerAvailable(const std::string& player) { return !FindProgram(player).empty(); }

void PlayWavFileAsync(const std::string& file, const std::string& player)
{
    // Nothing is done with the outcome: a sound that cannot be played is not an error.
    (void)StartIndependentProgram(player, {"-q", "--", file});
}
