#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A message subject holds a file path of at most this many characters.
inline constexpr std::size_t kMaxAttachPath = 71;

// Gives the file at path a second, shorter path in the program's own spool under tempDirectory
// ("spool/N/NAME"; the name is kept, so the remote receives the file as named): a hard link, or
// a copy where no link can be made. The user's file itself is never changed. False with the
// reason when neither works or the spooled path is still too long for a subject.
[[nodiscard]] bool SpoolFile(const std::string& tempDirectory, const std::string& path,
                             std::string& spooled, std::string& error);
// True for a path that SpoolFile gave.
[[nodiscard]] bool IsSpooled(const std::string& tempDirectory, std::string_view path);
// Removes the spooled name and its folder; the user's file, the link's other name, stays.
[[nodiscard]] bool RemoveSpooled(const std::string& spooled);
