#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kLogName = "tw.log";
inline constexpr const char* kLogWorkName = "tw.lo1";
inline constexpr std::size_t kMaxLogText = 999;

// Appends "time stamp, blank, text" to "tw.log" (an empty text gives an empty line) and hands the
// text to the log page, waiting until it was shown. Any thread, any time.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for text that is already formatted.
void WriteLogText(std::string_view text);
// Several formatted lines at once, appended to "tw.log" in one write.
void WriteLogTexts(const std::vector<std::string>& texts);

// "%a %d %b %y  %X" with English names, whatever the locale.
[[nodiscard]] std::string FormatLogTimestamp(const std::tm& local);
// The standard asctime layout without its line end: "Mon May 20 22:14:04 1996".
[[nodiscard]] std::string FormatAscTime(const std::tm& local);

void ShowError(std::string_view text);
void ShowWarning(std::string_view text);
void ShowInformation(std::string_view text);

// How "tw.log" is kept short (the AutoTruncate settings): once it is larger than maxKb, or its
// first line older than maxDays, it is cut to about the last minKb or minDays.
struct LogTruncation {
    bool enabled = false;
    bool bySize = false; // else by age
    std::uint16_t minKb = 0;
    std::uint16_t maxKb = 0;
    std::uint16_t minDays = 0;
    std::uint16_t maxDays = 0;
};

// Cuts "tw.log" as rules ask. Streams the file, so a log of any size is cut in constant memory.
void TruncateLog(const LogTruncation& rules, std::time_t now);
void TruncateLog(const LogTruncation& rules);

// The day of a log line as seconds on the 1970-based clock, by the log's own day count; years
// below 70 are 20yy. Never later than midnight starting that day, so no line counts as older than
// it is.
[[nodiscard]] std::uint32_t ParseLogDate(std::string_view line);
