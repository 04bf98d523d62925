#pragma once

#include <string>
#include <string_view>

// What the remote says, made fit for one log line and a terminal: at most 200 characters, valid
// UTF-8 kept, control characters (C1 included) as "?", any other byte as "\xhh".
[[nodiscard]] std::string Printable(std::string_view text);
