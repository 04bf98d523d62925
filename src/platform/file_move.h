#pragma once

#include <string>

enum class MoveResult { Moved, NameTaken, Failed };

// Renames from to to, never over a file that is already there (NameTaken then). The two names lie
// on one file system; a move between file systems fails.
[[nodiscard]] MoveResult MoveWithoutReplacing(const std::string& from, const std::string& to);
