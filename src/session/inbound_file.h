#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_status.h"

// The name under which a file the remote offers may be stored in dirIncoming: its last component
// (after "/" or "\"), control characters replaced by "_". None for "", "." and "..".
[[nodiscard]] std::optional<std::string> SafeInboundName(std::string_view remoteName);

// The status of the ordinary file at path, none when there is none.
[[nodiscard]] std::optional<FileStatus> FileExists(const std::string& path);

// The first free name made by replacing the end of the path's file name with a counter:
// FILE.PKT gives FILE.PK0 to FILE.PK9, then FILE.P10 and so on. Only the file name is ever
// replaced, never the directory; empty when the name has run out of characters.
[[nodiscard]] std::string UniqueName(const std::string& path);
