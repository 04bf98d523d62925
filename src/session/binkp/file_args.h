#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace binkp {

// The argument of M_FILE ("name size time offset") and, without the offset, of M_GOT, M_SKIP and
// M_GET ("name size time offset" there too). name is as it goes on the wire, escaped.
struct FileArgs {
    std::string name;
    std::int64_t size = 0;
    std::int64_t time = 0;   // Unix seconds
    std::int64_t offset = 0; // -1: the sender waits for our M_GET
    bool operator==(const FileArgs&) const = default;
};

// None when a field is missing, not a number, out of range or negative (an offset may be -1).
[[nodiscard]] std::optional<FileArgs> ParseFileArgs(std::string_view text, bool withOffset);
[[nodiscard]] std::string FormatFileArgs(const FileArgs& args, bool withOffset);
// Whether two argument sets name the same file (name, size and time).
[[nodiscard]] bool SameFile(const FileArgs& a, const FileArgs& b);

// A file name for the wire: blanks, control characters and backslashes as "\xHH".
[[nodiscard]] std::string EscapeFileName(std::string_view name);
// "\xHH" decoded; anything else kept as it is.
[[nodiscard]] std::string UnescapeFileName(std::string_view name);

} // namespace binkp
