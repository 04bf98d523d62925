#pragma once

#include <string>

// Makes path the process's working directory; on failure reason tells why.
[[nodiscard]] bool EnterDirectory(const std::string& path, std::string& reason);

// The per-user working directory that the desktop menu starts the program in:
// $XDG_DATA_HOME/tidewell, or ~/.local/share/tidewell. Empty when there is no home directory.
[[nodiscard]] std::string UserWorkDirectory();
