#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/transfer_rate.h"
#include "core/transfer_status.h"
#include "platform/window_port.h"

enum class Verbosity { Everything, ProblemsOnly };
enum class ProgressLine { Shown, Hidden };

// twpoll's window port. Every log line goes to standard output, boxes go to standard error with
// their title, and questions are answered with Yes. With ProblemsOnly only error and warning
// boxes, questions and the systems given up are printed. With ProgressLine::Shown the transfer in
// progress is one line that is rewritten in place (for a terminal).
class ConsolePort : public WindowPort {
public:
    ConsolePort(Verbosity verbosity, ProgressLine progress);

    void Send(Window target, WindowMessage message, std::string_view text = {}) override;
    void Post(Window, WindowMessage) override {}
    void ShowBox(BoxKind kind, std::string_view title, std::string_view text) override;
    bool AskYesNo(std::string_view title, std::string_view text) override;

private:
    // Prints one line, first wiping the progress line if it is shown.
    void PrintLine(std::FILE* stream, std::string_view text);
    void DrawProgress(const TransferStatus& status,
                      const std::optional<TransferRate::Estimate>& estimate);

    const Verbosity verbosity_;
    const ProgressLine progress_;
    std::mutex mutex_; // the poll and pack threads may print at once
    bool progressShown_ = false;
    TransferRate rate_;
};

// The progress line: file name, bytes done of its size, rate and time left as far as known, cut
// to width characters.
[[nodiscard]] std::string FormatProgressLine(const TransferStatus& status,
                                             const std::optional<TransferRate::Estimate>& estimate,
                                             std::size_t width);
