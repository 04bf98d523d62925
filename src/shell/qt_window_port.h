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
// event. Boxes asked for by a worker are shown on the GUI thread while the worker waits. A
// receiver is unregistered before it is destroyed; a message on its way to it is then dropped,
// and a sender waiting for it goes on.
class QtWindowPort : public WindowPort {
public:
    using Handler = std::function<void(WindowMessage message, const std::string& text)>;
    // Shows a box's text without a box; called on the GUI thread.
    using NoticeHandler = std::function<void(BoxKind kind, const QString& text)>;

    // receiver decides the thread and lifetime: once it is destroyed, messages go nowhere.
    void Register(Window target, QObject* receiver, Handler handler);
    void Unregister(Window target);
    // The owner of every box; none before the main window exists.
    void SetBoxOwner(QWidget* owner);
    // From now on routine outcomes (information) and every box a worker asks for become notices
    // of handler, so that nothing waits for a user who is not there; an empty handler brings the
    // boxes back. The handler is called on the box owner's thread while the owner lives.
    void SetNoticeHandler(NoticeHandler handler);
    // For the program's end: from now on no box is shown, so that no worker waits for a user who
    // has quit. A box is taken as closed and a question as answered Yes, which leaves the poll
    // queue as it is.
    void CloseBoxes();

    void Send(Window target, WindowMessage message, std::string_view text = {}) override;
    void Post(Window target, WindowMessage message) override;
    void ShowBox(BoxKind kind, std::string_view title, std::string_view text) override;
    bool AskYesNo(std::string_view title, std::string_view text) override;

private:
    struct Registration {
        QPointer<QObject> receiver;
        Handler handler;
    };
    // Runs work on the GUI thread and waits for it; nothing once boxes are closed.
    void RunOnGuiThread(const std::function<void()>& work);
    [[nodiscard]] bool AreBoxesClosed();

    std::mutex mutex_;
    std::map<Window, Registration> registrations_;
    QPointer<QWidget> boxOwner_;
    NoticeHandler noticeHandler_;
    bool boxesClosed_ = false;
};
