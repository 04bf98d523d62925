#include "console_port.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/fixed_text.h"
#include "platform/clock.h"

// The quiet mode still prints the systems given up.
static constexpr std::string_view kGivenUp = " has been removed from the pollqueue";
// Wipes the line the cursor is on and returns to its start.
static constexpr const char* kWipeLine = "\r\033[K";

ConsolePort::ConsolePort(Verbosity verbosity, ProgressLine progress)
    : verbosity_(verbosity)
    , progress_(progress)
{
}

void ConsolePort::Send(Window, WindowMessage message, std::string_view text)
{
    switch (message) {
    case WMP_LOG_LINE: {
        if (verbosity_ == Verbosity::Everything)
            PrintLine(stdout, text);
        else if (text.ends_with(kGivenUp))
            PrintLine(stderr, text);
        return;
    }
    case WMP_STATUS_NEWFILE:
    case WMP_STATUS_PROGRESS: {
        if (verbosity_ == Verbosity::ProblemsOnly || progress_ == ProgressLine::Hidden)
            return;
        std::scoped_lock hold(mutex_);
        const TransferStatus status = TransferStatusSnapshot();
        if (message == WMP_STATUS_NEWFILE) {
            rate_.Reset(CurrentTimeOfDay());
            DrawProgress(status, std::nullopt);
        } else {
            DrawProgress(status, rate_.Add(status, CurrentTimeOfDay()));
        }
        return;
    }
    case WMP_STATUS_CLEAR: {
        std::scoped_lock hold(mutex_);
        if (progressShown_)
            std::fputs(kWipeLine, stdout);
        progressShown_ = false;
        std::fflush(stdout);
        return;
    }
    case WMP_STATUS_TEXT:
    case WMP_MAILQUEUE_CHANGED:
    case WMP_POLLQUEUE_CHANGED:
    case WMP_PACK_FINISHED:
    case WMP_TOSS_REQUEST: return;
    }
}

void ConsolePort::ShowBox(BoxKind kind, std::string_view title, std::string_view text)
{
    if (verbosity_ == Verbosity::ProblemsOnly && kind == BoxKind::Information)
        return;
    PrintLine(stderr, std::string(title) + ": " + std::string(text));
}

bool ConsolePort::AskYesNo(std::string_view title, std::string_view text)
{
    PrintLine(stderr, std::string(title) + ": " + std::string(text) + " [Yes]");
    return true;
}

void ConsolePort::PrintLine(std::FILE* stream, std::string_view text)
{
    std::scoped_lock hold(mutex_);
    if (progressShown_) {
        std::fputs(kWipeLine, stdout);
        std::fflush(stdout);
        progressShown_ = false;
    }
    std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stream);
}

void ConsolePort::DrawProgress(const TransferStatus& status,
                               const std::optional<TransferRate::Estimate>& estimate)
{
    winsize size{};
    const std::size_t width =
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    const std::string line = FormatProgressLine(status, estimate, width);
    std::fprintf(stdout, "%s%s", kWipeLine, line.c_str());
    std::fflush(stdout);
    progressShown_ = true;
}

std::string FormatProgressLine(const TransferStatus& status,
                               const std::optional<TransferRate::Estimate>& estimate,
                               std::size_t width)
{
    std::string_view name = FieldText(status.currentFile);
    if (std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "  %lu/%lu bytes",
                  static_cast<unsigned long>(status.bytesDone),
                  static_cast<unsigned long>(status.currentSize));
    std::string line = std::string(name) + numbers;
    if (estimate) {
        std::snprintf(numbers, sizeof numbers, "  %lu cps",
                      static_cast<unsigned long>(estimate->rate));
        line += numbers;
        if (estimate->secondsLeft)
            line += "  " + FormatEta(*estimate->secondsLeft) + " left";
    }
    if (line.size() > width)
        line.resize(width);
    return line;
}
