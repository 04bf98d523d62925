#pragma once

#include <string>
#include <string_view>

// The private window messages by which the workers update the pages and report to the main window.
// Only WMP_LOG_LINE carries data (the line's text); the others make the receiver read the shared
// records. The numbers are fixed.
enum WindowMessage : unsigned {
    WMP_STATUS_PROGRESS = 0x1013,
    WMP_LOG_LINE = 0x1017,
    WMP_STATUS_TEXT = 0x1018,
    WMP_STATUS_NEWFILE = 0x1019,
    WMP_STATUS_CLEAR = 0x102A,
    WMP_MAILQUEUE_CHANGED = 0x102C,
    WMP_POLLQUEUE_CHANGED = 0x102D,
    WMP_PACK_FINISHED = 0x102E,
    WMP_TOSS_REQUEST = 0x102F,
};

enum class Window { Main, MailQueuePage, PollQueuePage, StatusPage, LogPage };

enum class BoxKind { Error, Warning, Information };

// How the logic reaches windows. A message for a window that does not exist (yet) goes nowhere.
// Every call may come from any thread.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    // Delivers the message and returns once the window has handled it.
    virtual void Send(Window target, WindowMessage message, std::string_view text = {}) = 0;
    // Queues the message and returns at once.
    virtual void Post(Window target, WindowMessage message) = 0;
    // A modal box with an OK button; returns when it was closed.
    virtual void ShowBox(BoxKind kind, std::string_view title, std::string_view text) = 0;
    // A modal box with Yes and No; true for Yes.
    virtual bool AskYesNo(std::string_view title, std::string_view text) = 0;
};

// The process-wide port. Until one is installed, a recording port that answers Yes stands in.
WindowPort& Windows();
// Installs port (not owned; it must outlive every worker that may use it). Null restores the
// stand-in.
void SetWindowPort(WindowPort* port);
