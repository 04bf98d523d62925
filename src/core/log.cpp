#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/window_port.h"

std::string FormatLogTimestamp(const std::tm& local)
{
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%s %02d %s %02d  %02d:%02d:%02d",
                  kWeekdayNames[local.tm_wday % 7], local.tm_mday, kMonthNames[local.tm_mon % 12],
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

std::string FormatAscTime(const std::tm& local)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d",
                  kWeekdayNames[local.tm_wday % 7], kMonthNames[local.tm_mon % 12], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

static void AppendLogLine(std::string& lines, const std::string& stamp, std::string_view text)
{
    if (!text.empty()) {
        lines += stamp;
        lines += ' ';
        lines += text;
    }
    lines += '\n';
}

static void AppendToLogFile(const std::string& lines)
{
    // One write on an O_APPEND descriptor: lines of several threads never mix.
    int fd = ::open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, lines.data(), lines.size());
        ::close(fd);
    }
}

void WriteLogText(std::string_view text)
{
    text = text.substr(0, kMaxLogText);
    std::string line;
    AppendLogLine(line, FormatLogTimestamp(LocalTime(CurrentTime())), text);
    AppendToLogFile(line);
    Windows().Send(Window::LogPage, WMP_LOG_LINE, text);
}

void WriteLogTexts(const std::vector<std::string>& texts)
{
    std::string stamp = FormatLogTimestamp(LocalTime(CurrentTime()));
    std::string lines;
    for (const std::string& text : texts)
        AppendLogLine(lines, stamp, std::string_view(text).substr(0, kMaxLogText));
    AppendToLogFile(lines);
    for (const std::string& text : texts)
        Windows().Send(Window::LogPage, WMP_LOG_LINE,
                       std::string_view(text).substr(0, kMaxLogText));
}

void WriteLog(const char* format, ...)
{
    char text[kMaxLogText + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    WriteLogText(text);
}

void ShowError(std::string_view text) { Windows().ShowBox(BoxKind::Error, "Error", text); }

void ShowWarning(std::string_view text) { Windows().ShowBox(BoxKind::Warning, "Warning", text); }

void ShowInformation(std::string_view text)
{
    Windows().ShowBox(BoxKind::Information, "Information", text);
}

// Reads the next word of a line, separated by blanks.
static std::string_view NextWord(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r')
        ++end;
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// A whole word of decimal digits.
static bool ReadDecimalWord(std::string_view word, std::uint32_t& value)
{
    return ReadDecimal(word, value) && word.empty();
}

std::uint32_t ParseLogDate(std::string_view line)
{
    static const std::uint32_t daysBeforeMonth[] = {0,   31,  59,  90,  120, 151,
                                                    181, 212, 243, 273, 304, 334};
    (void)NextWord(line); // weekday
    std::uint32_t day = 0;
    std::uint32_t year = 0;
    if (!ReadDecimalWord(NextWord(line), day))
        return 0;
    std::string_view month = NextWord(line);
    if (!ReadDecimalWord(NextWord(line), year))
        return 0;
    year %= 100;
    if (year < 70)
        year += 100;
    std::uint32_t days = (year - 70) * 365 + (year - 70) / 4 + day;
    for (std::size_t m = 0; m < 12; ++m) {
        if (month == kMonthNames[m]) {
            days += daysBeforeMonth[m];
            break;
        }
    }
    return days * 86400u;
}

namespace {

// Reads a file line by line in constant memory; each line keeps its line feed (the last one may
// lack it when the file was torn).
class LineReader {
public:
    explicit LineReader(std::FILE* file)
        : file_(file)
    {
    }
    bool Next(std::string& line)
    {
        line.clear();
        int c;
        while ((c = getc_unlocked(file_)) != EOF) {
            line += static_cast<char>(c);
            if (c == '\n')
                return true;
            if (line.size() > 64 * 1024)
                return true; // a runaway line is handled in pieces
        }
        return !line.empty();
    }

private:
    std::FILE* file_;
};

bool IsEmptyLine(const std::string& line) { return line == "\n" || line == "\r\n" || line.empty(); }

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void ReplaceLogWithWorkFile()
{
    ::unlink(kLogName);
    ::rename(kLogWorkName, kLogName);
}

long FileLength(std::FILE* file)
{
    std::fseek(file, 0, SEEK_END);
    return std::ftell(file);
}

void TruncateBySize(FileHandle log, const LogTruncation& rules)
{
    long trigger = static_cast<long>(rules.maxKb) * 1024;
    long keep = static_cast<long>(rules.minKb) * 1024;
    long length = FileLength(log.get());
    if (length <= trigger)
        return;
    std::fseek(log.get(), length > keep ? length - keep : 0, SEEK_SET);
    FileHandle work(std::fopen(kLogWorkName, "w"));
    if (!work)
        return;
    LineReader reader(log.get());
    std::string line;
    bool foundEmptyLine = false;
    while (!foundEmptyLine && reader.Next(line))
        foundEmptyLine = IsEmptyLine(line);
    // Without an empty line in the kept part nothing can be kept without cutting a run apart.
    while (reader.Next(line))
        std::fwrite(line.data(), 1, line.size(), work.get());
    long newLength = std::ftell(work.get());
    log.reset();
    work.reset();
    ReplaceLogWithWorkFile();
    WriteLog("Logfile truncated from %ld Kb to %ld Kb", length / 1024, newLength / 1024);
}

void TruncateByAge(FileHandle log, const LogTruncation& rules, std::time_t now)
{
    std::uint32_t trigger = rules.maxDays * 86400u;
    std::uint32_t keep = rules.minDays * 86400u;
    LineReader reader(log.get());
    std::string line;
    while (reader.Next(line) && IsEmptyLine(line)) {
    }
    if (line.empty())
        return;
    auto current = static_cast<std::uint32_t>(now);
    if (!(ParseLogDate(line) < current - trigger))
        return;
    std::uint32_t cut = current - keep;
    std::string message = "Logfile erased up to " + FormatAscTime(LocalTime(cut));
    FileHandle work(std::fopen(kLogWorkName, "w"));
    if (!work)
        return;
    bool keeping = false;
    while (reader.Next(line)) {
        if (!keeping) {
            // A line without a readable date dates 0 and is dropped with the old ones.
            if (IsEmptyLine(line) || ParseLogDate(line) <= cut)
                continue;
            keeping = true;
        }
        std::fwrite(line.data(), 1, line.size(), work.get());
    }
    log.reset();
    work.reset();
    ReplaceLogWithWorkFile();
    WriteLog("%s", message.c_str());
}

} // namespace

void TruncateLog(const LogTruncation& rules, std::time_t now)
{
    if (!rules.enabled)
        return;
    FileHandle log(std::fopen(kLogName, "r"));
    if (!log)
        return;
    if (rules.bySize)
        TruncateBySize(std::move(log), rules);
    else
        TruncateByAge(std::move(log), rules, now);
}

void TruncateLog(const LogTruncation& rules) { TruncateLog(rules, CurrentTime()); }
