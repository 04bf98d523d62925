#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a flow file's line asks of the mailer, by its first character.
enum class FlowAction {
    Send,            // no prefix: send, leave the file alone
    SendAndDelete,   // "^" or "-"
    SendAndTruncate, // "#"
    Skip,            // "~" or "!": sent already, or not to be sent
};

struct FlowLine {
    FlowAction action = FlowAction::Send;
    std::string path; // without the prefix; may hold blanks
};

// One entry per non-empty line; a trailing CR is dropped, the rest of the line is the path.
[[nodiscard]] std::vector<FlowLine> ParseFlowFile(std::string_view contents);
// The lines of the flow file at path; none when it cannot be read.
[[nodiscard]] std::vector<FlowLine> ReadFlowFile(const std::string& path);
// The line as a flow file holds it, prefix and line end included.
[[nodiscard]] std::string FormatFlowLine(const FlowLine& line);
