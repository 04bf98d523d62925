#include "platform/recording_window_port.h"

#include <algorithm>

void RecordingWindowPort::Record(Message message)
{
    std::function<void(const Message&)> handler;
    {
        std::scoped_lock hold(mutex_);
        messages_.push_back(message);
        handler = messageHandler_;
    }
    arrived_.notify_all();
    if (handler)
        handler(message);
}

void RecordingWindowPort::Send(Window target, WindowMessage message, std::string_view text)
{
    Record(Message{target, message, std::string(text), false});
}

void RecordingWindowPort::Post(Window target, WindowMessage message)
{
    Record(Message{target, message, {}, true});
}

void RecordingWindowPort::ShowBox(BoxKind, std::string_view title, std::string_view text)
{
    Box box{std::string(title), std::string(text), false};
    std::function<void(const Box&)> handler;
    {
        std::scoped_lock hold(mutex_);
        boxes_.push_back(box);
        handler = boxHandler_;
    }
    arrived_.notify_all();
    if (handler)
        handler(box);
}

bool RecordingWindowPort::AskYesNo(std::string_view title, std::string_view text)
{
    Box box{std::string(title), std::string(text), true};
    bool answer = true;
    std::function<void(const Box&)> handler;
    {
        std::scoped_lock hold(mutex_);
        boxes_.push_back(box);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        handler = boxHandler_;
    }
    arrived_.notify_all();
    if (handler)
        handler(box);
    return answer;
}

void RecordingWindowPort::ScriptAnswers(std::vector<bool> answers)
{
    std::scoped_lock hold(mutex_);
    answers_.assign(answers.begin(), answers.end());
}

void RecordingWindowPort::OnMessage(std::function<void(const Message&)> handler)
{
    std::scoped_lock hold(mutex_);
    messageHandler_ = std::move(handler);
}

void RecordingWindowPort::OnBox(std::function<void(const Box&)> handler)
{
    std::scoped_lock hold(mutex_);
    boxHandler_ = std::move(handler);
}

std::vector<RecordingWindowPort::Message> RecordingWindowPort::Messages() const
{
    std::scoped_lock hold(mutex_);
    return messages_;
}

std::vector<RecordingWindowPort::Box> RecordingWindowPort::Boxes() const
{
    std::scoped_lock hold(mutex_);
    return boxes_;
}

std::vector<std::string> RecordingWindowPort::LogLines() const
{
    std::scoped_lock hold(mutex_);
    std::vector<std::string> lines;
    for (const Message& message : messages_) {
        if (message.message == WMP_LOG_LINE)
            lines.push_back(message.text);
    }
    return lines;
}

std::size_t RecordingWindowPort::Count(WindowMessage message) const
{
    std::scoped_lock hold(mutex_);
    return static_cast<std::size_t>(
        std::count_if(messages_.begin(), messages_.end(),
                      [message](const Message& m) { return m.message == message; }));
}

bool RecordingWindowPort::WaitFor(WindowMessage message, std::chrono::milliseconds timeout,
                                  std::size_t count) const
{
    std::unique_lock hold(mutex_);
    return arrived_.wait_for(hold, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(messages_.begin(), messages_.end(), [message](const Message& m) {
                       return m.message == message;
                   })) >= count;
    });
}

void RecordingWindowPort::Clear()
{
    std::scoped_lock hold(mutex_);
    messages_.clear();
    boxes_.clear();
}
