#pragma once

#include <string>

// Flushes what was written to fd down to the disk, so that a power cut after a rename leaves the
// new contents, never an empty file.
[[nodiscard]] bool SyncFile(int fd);
// Makes the names created or renamed in directory durable.
[[nodiscard]] bool SyncDirectory(const std::string& directory);

enum class RenameResult { Renamed, NameTaken, Failed };
// Renames from to to unless to exists; never replaces a file.
[[nodiscard]] RenameResult RenameWithoutReplacing(const std::string& from, const std::string& to);
