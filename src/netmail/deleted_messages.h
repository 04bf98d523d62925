#pragma once

#include <optional>
#include <string>

// Deleting a queued message moves it into the folder "deleted/" of the netmail directory, where
// the user can take it back; a name already there gets "~1", "~2"... before its extension.
inline constexpr const char* kDeletedFolder = "deleted/";

// The path the message went to, or none (after its log line) when it could not be moved.
[[nodiscard]] std::optional<std::string> MoveMessageToDeleted(const std::string& dirNetmail,
                                                              const std::string& msgName);
