#include "core/log_lines.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <fstream>

// "%a %d %b %y  %X": the stamp has this many characters, then one blank before the text.
static constexpr std::size_t kStampLength = 23;
static constexpr std::size_t kTimeOffset = 15;

LogLine SplitLogLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() <= kStampLength || line[kStampLength] != ' ')
        return {{}, std::string(line)};
    return {std::string(line.substr(0, kStampLength)), std::string(line.substr(kStampLength + 1))};
}

std::string_view StampTimeOfDay(std::string_view stamp)
{
    return stamp.size() == kStampLength ? stamp.substr(kTimeOffset) : std::string_view();
}

std::vector<LogLine> ReadLogTail(const std::string& path, std::size_t maxLines)
{
    std::ifstream file(path, std::ios::binary);
    std::deque<std::string> kept;
    std::string line;
    while (maxLines != 0 && std::getline(file, line)) {
        if (kept.size() == maxLines)
            kept.pop_front();
        kept.push_back(std::move(line));
    }
    std::vector<LogLine> lines;
    lines.reserve(kept.size());
    for (const std::string& text : kept)
        lines.push_back(SplitLogLine(text));
    return lines;
}

static bool ContainsWord(std::string_view text, std::string_view word)
{
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

LogSeverity LogSeverityOf(std::string_view text)
{
    // The program's own log texts: what failed, and what was left for later.
    static constexpr std::string_view kErrors[] = {
        "unable to",       "failed",       "error",
        "couldn't",        "carrier lost", "timeout",
        "corrupt",         "aborted",      "no connection",
        "refused",         "not found",    "session ended",
        "connection lost", "invalid",      "removed from the pollqueue"};
    static constexpr std::string_view kWarnings[] = {
        "not sent",      "suspended",  "is busy", "stale",      "dropped", "skipping", "stopped",
        "not specified", "not tossed", "skipped", "not marked", "strange", "warning"};
    for (std::string_view word : kErrors) {
        if (ContainsWord(text, word))
            return LogSeverity::Error;
    }
    for (std::string_view word : kWarnings) {
        if (ContainsWord(text, word))
            return LogSeverity::Warning;
    }
    return LogSeverity::Normal;
}
