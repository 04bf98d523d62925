#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A line of "tw.log" taken apart: its time stamp ("Wed 16 Dec 26  21:50:13") and its text. An
// empty line has neither.
struct LogLine {
    std::string stamp;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

[[nodiscard]] LogLine SplitLogLine(std::string_view line);
// The time of day of a stamp, "21:50:13"; empty when the stamp has none.
[[nodiscard]] std::string_view StampTimeOfDay(std::string_view stamp);
// The last maxLines lines of the log file at path, oldest first; none when it cannot be read.
[[nodiscard]] std::vector<LogLine> ReadLogTail(const std::string& path, std::size_t maxLines);

enum class LogSeverity { Normal, Warning, Error };

// How a log text reads to the user: a failure, something left undone, or routine.
[[nodiscard]] LogSeverity LogSeverityOf(std::string_view text);
