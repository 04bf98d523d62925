#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/window_port.h"

// A window port without windows, for tests and headless programs: keeps every message and box,
// answers questions from a script (Yes once the script is used up), and can echo what it receives.
class RecordingWindowPort : public WindowPort {
public:
    struct Message {
        Window target;
        WindowMessage message;
        std::string text;
        bool posted;
    };
    struct Box {
        std::string title;
        std::string text;
        bool question;
        bool operator==(const Box&) const = default;
    };

    void Send(Window target, WindowMessage message, std::string_view text = {}) override;
    void Post(Window target, WindowMessage message) override;
    void ShowBox(BoxKind kind, std::string_view title, std::string_view text) override;
    bool AskYesNo(std::string_view title, std::string_view text) override;

    // Answers for the next questions, in order.
    void ScriptAnswers(std::vector<bool> answers);
    // Called (on the sender's thread) for every message and box as it arrives.
    void OnMessage(std::function<void(const Message&)> handler);
    void OnBox(std::function<void(const Box&)> handler);

    std::vector<Message> Messages() const;
    std::vector<Box> Boxes() const;
    std::vector<std::string> LogLines() const; // the texts of WMP_LOG_LINE, in order
    std::size_t Count(WindowMessage message) const;
    // Waits until at least count messages of this kind arrived; false on time-out.
    [[nodiscard]] bool WaitFor(WindowMessage message, std::chrono::milliseconds timeout,
                               std::size_t count = 1) const;
    void Clear();

private:
    void Record(Message message);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Message> messages_;
    std::vector<Box> boxes_;
    std::deque<bool> answers_;
    std::function<void(const Message&)> messageHandler_;
    std::function<void(const Box&)> boxHandler_;
};
