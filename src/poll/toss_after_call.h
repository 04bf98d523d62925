#pragma once

#include <set>
#include <string>
#include <string_view>

// A mail packet ("*.pkt") or an echomail bundle ("*.su0", "*.MOA", ...: a weekday and one more
// character), in any letter case.
[[nodiscard]] bool IsMailFileName(std::string_view name);
// The names of the plain files in directory (the current one when empty).
[[nodiscard]] std::set<std::string> FilesIn(const std::string& directory);
// The names of the mail files in directory.
[[nodiscard]] std::set<std::string> MailFilesIn(const std::string& directory);

// Runs the toss command and waits for it; logs how it ended and the last lines it wrote. False
// when it could not be started or did not end with status 0.
bool RunTossCommand(const std::string& command);
