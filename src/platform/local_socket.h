#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// A stream socket in the file system through which our programs of one user talk: the desktop
// program listens, twpoll asks. Paths are short and relative to the working directory, so that a
// deep directory does not hit the socket name limit.

// Listens on path, replacing a socket file a program that ended left behind (any other file there
// is left alone and the listen fails). The file is for its owner only. Invalid on failure.
[[nodiscard]] UniqueFd ListenLocalSocket(const char* path);
// True when the process on the other end of the connected socket fd runs as this user.
[[nodiscard]] bool PeerIsThisUser(int fd);
// Connects to path, writes request and reads the reply until the other side closes; nothing when
// nobody listens there or the exchange does not end within limit.
[[nodiscard]] std::optional<std::string> AskLocalSocket(const char* path, std::string_view request,
                                                        std::chrono::milliseconds limit);
