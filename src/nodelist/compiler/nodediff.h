#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class NodediffResult : int {
    Ok = 0,
    WrongBase = 1,   // the nodediff's first line is not the nodelist's first line
    BadCommand = 2,  // a line that is neither A, C nor D with a count
    OutOfRange = 3,  // a count runs past the end of the nodelist or of the nodediff
    Incomplete = 4,  // lines of the old nodelist left over
    CrcMismatch = 5, // the result does not match the CRC its header announces
};

// Applies a nodediff to the old nodelist and gives the new one with CR LF lines and a closing ^Z.
// newList is only set on Ok.
[[nodiscard]] NodediffResult ApplyNodediff(std::string_view oldList, std::string_view diff,
                                           std::string& newList);

// Whether the lines are a nodediff rather than a list: its first line is the old list's header
// and the second an edit command, where a list has a comment or a system.
[[nodiscard]] bool IsNodediff(const std::vector<std::string_view>& lines);

// A line of text for each result, for messages.
const char* NodediffResultText(NodediffResult result);
