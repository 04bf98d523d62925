#pragma once

// Deletes the ordinary files in dirTemp (not its subdirectories), logging what it does. Called once
// at start-up.
void ClearTempDirectory();
