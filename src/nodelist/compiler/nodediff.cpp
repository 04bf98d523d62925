#include "nodelist/compiler/nodediff.h"

#include <charconv>
#include <optional>
#include <vector>

#include "nodelist/compiler/nodelist_text.h"

static std::optional<std::size_t> CountOf(std::string_view command)
{
    std::size_t count = 0;
    const char* end = command.data() + command.size();
    const auto [stop, error] = std::from_chars(command.data() + 1, end, count);
    if (command.size() < 2 || error != std::errc() || stop != end)
        return std::nullopt;
    return count;
}

bool IsNodediff(const std::vector<std::string_view>& lines)
{
    if (lines.size() < 2 || lines[1].empty())
        return false;
    const char command = lines[1].front();
    return (command == 'A' || command == 'C' || command == 'D') && CountOf(lines[1]).has_value();
}

NodediffResult ApplyNodediff(std::string_view oldList, std::string_view diff, std::string& newList)
{
    const std::vector<std::string_view> oldLines = SplitNodelistLines(oldList);
    const std::vector<std::string_view> diffLines = SplitNodelistLines(diff);
    if (oldLines.empty() || diffLines.empty() || oldLines.front() != diffLines.front())
        return NodediffResult::WrongBase;

    std::vector<std::string_view> lines;
    lines.reserve(oldLines.size());
    std::size_t oldAt = 0;
    for (std::size_t diffAt = 1; diffAt < diffLines.size();) {
        const std::string_view command = diffLines[diffAt++];
        const std::optional<std::size_t> count = CountOf(command);
        if (!count)
            return NodediffResult::BadCommand;
        switch (command.front()) {
        case 'A':
            if (*count > diffLines.size() - diffAt)
                return NodediffResult::OutOfRange;
            lines.insert(lines.end(), diffLines.begin() + static_cast<std::ptrdiff_t>(diffAt),
                         diffLines.begin() + static_cast<std::ptrdiff_t>(diffAt + *count));
            diffAt += *count;
            break;
        case 'C':
        case 'D':
            if (*count > oldLines.size() - oldAt)
                return NodediffResult::OutOfRange;
            if (command.front() == 'C') {
                lines.insert(lines.end(), oldLines.begin() + static_cast<std::ptrdiff_t>(oldAt),
                             oldLines.begin() + static_cast<std::ptrdiff_t>(oldAt + *count));
            }
            oldAt += *count;
            break;
        default: return NodediffResult::BadCommand;
        }
    }
    if (oldAt != oldLines.size())
        return NodediffResult::Incomplete;
    const std::optional<std::uint16_t> announced =
        lines.empty() ? std::nullopt : AnnouncedCrc(lines.front());
    if (!announced || *announced != NodelistBodyCrc(lines))
        return NodediffResult::CrcMismatch;
    newList = JoinNodelistLines(lines);
    return NodediffResult::Ok;
}

const char* NodediffResultText(NodediffResult result)
{
    switch (result) {
    case NodediffResult::Ok: return "applied";
    case NodediffResult::WrongBase: return "the nodediff does not start from this nodelist";
    case NodediffResult::BadCommand: return "the nodediff holds a line that is no command";
    case NodediffResult::OutOfRange: return "the nodediff runs past the end of a list";
    case NodediffResult::Incomplete: return "the nodediff leaves lines of the nodelist over";
    case NodediffResult::CrcMismatch: return "the result does not match its header CRC";
    }
    return "unknown result";
}
