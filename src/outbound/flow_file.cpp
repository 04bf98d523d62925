#include "outbound/flow_file.h"

#include <fstream>
#include <iterator>

namespace {

FlowLine ParseFlowLine(std::string_view text)
{
    FlowLine line;
    switch (text.front()) {
    case '^':
    case '-': line.action = FlowAction::SendAndDelete; break;
    case '#': line.action = FlowAction::SendAndTruncate; break;
    case '~':
    case '!': line.action = FlowAction::Skip; break;
    default: line.path = text; return line;
    }
    line.path = text.substr(1);
    return line;
}

char PrefixOf(FlowAction action)
{
    switch (action) {
    case FlowAction::Send: return '\0';
    case FlowAction::SendAndDelete: return '^';
    case FlowAction::SendAndTruncate: return '#';
    case FlowAction::Skip: return '~';
    }
    return '\0';
}

} // namespace

std::vector<FlowLine> ParseFlowFile(std::string_view contents)
{
    std::vector<FlowLine> lines;
    while (!contents.empty()) {
        std::size_t end = contents.find('\n');
        std::string_view text = contents.substr(0, end);
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (!text.empty())
            lines.push_back(ParseFlowLine(text));
    }
    return lines;
}

std::vector<FlowLine> ReadFlowFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return ParseFlowFile(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

std::string FormatFlowLine(const FlowLine& line)
{
    std::string text;
    if (char prefix = PrefixOf(line.action); prefix != '\0')
        text += prefix;
    return text + line.path + "\n";
}
