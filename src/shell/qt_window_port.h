#pragma once

#include <functional>
#include <map>
#include <mutex>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/window_port.h"

// The window port of the desktop program. Pages register a handler; a message from a worker is a
// blocking queued call onto the GUI thread, one from the GUI thread a direct call, a post a queued
// event. Boxes asked for by a worker are shown on the GUI thread while the worker waits.
class QtWindowPort : public WindowPort {
public:
    using Handler = std::function<void(WindowMessage message, const std::string& text)>;

    // receiver decides the thread and lifetime: once it is destroyed, messages go nowhere.
    void Register(Window target, QObject* receiver, Handler handler);
    void Unregister(Window target);
    // The owner of every box; none before the main window exists.
    void SetBoxOwner(QWidget* owner);

    void Send(Window target, WindowMessage message, std::string_view text = {}) override;
    void Post(Window target, WindowMessage message) override;
    void ShowBox(BoxKind kind, std::string_view title, std::string_view text) override;
    bool AskYesNo(std::string_view title, std::string_view text) override;

private:
    struct Registration {
        QPointer<QObject> receiver;
        Handler handler;
    };
    bool Find(Window target, Registration& found);
    // Runs work on the GUI thread and waits for it.
    static void RunOnGuiThread(const std::function<void()>& work);

    std::mutex mutex_;
    std::map<Window, Registration> registrations_;
    QPointer<QWidget> boxOwner_;
};
