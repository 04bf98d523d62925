#include "shell/qt_window_port.h"

#include <future>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QThread>

void QtWindowPort::Register(Window target, QObject* receiver, Handler handler)
{
    std::scoped_lock hold(mutex_);
    registrations_[target] = Registration{receiver, std::move(handler)};
}

void QtWindowPort::Unregister(Window target)
{
    std::scoped_lock hold(mutex_);
    registrations_.erase(target);
}

void QtWindowPort::SetBoxOwner(QWidget* owner)
{
    std::scoped_lock hold(mutex_);
    boxOwner_ = owner;
}

void QtWindowPort::SetNoticeHandler(NoticeHandler handler)
{
    std::scoped_lock hold(mutex_);
    noticeHandler_ = std::move(handler);
}

void QtWindowPort::CloseBoxes()
{
    std::scoped_lock hold(mutex_);
    boxesClosed_ = true;
}

bool QtWindowPort::AreBoxesClosed()
{
    std::scoped_lock hold(mutex_);
    return boxesClosed_;
}

// The message is queued while the registration is held, so the receiver cannot be destroyed
// between the look-up and the queueing.
void QtWindowPort::Send(Window target, WindowMessage message, std::string_view text)
{
    std::unique_lock hold(mutex_);
    auto at = registrations_.find(target);
    if (at == registrations_.end() || at->second.receiver.isNull())
        return;
    QObject* receiver = at->second.receiver.data();
    Handler handler = at->second.handler;
    std::string copy(text);
    // A blocking queued call to an object of the calling thread would hang.
    if (QThread::currentThread() == receiver->thread()) {
        hold.unlock();
        handler(message, copy);
        return;
    }
    // The promise goes with the queued call: after the call has run, or when the call is dropped
    // because its receiver is gone, its end wakes the sender.
    auto delivered = std::make_shared<std::promise<void>>();
    std::future<void> handled = delivered->get_future();
    QMetaObject::invokeMethod(
        receiver,
        [handler = std::move(handler), message, copy = std::move(copy),
         delivered = std::move(delivered)] { handler(message, copy); },
        Qt::QueuedConnection);
    hold.unlock();
    handled.wait();
}

void QtWindowPort::Post(Window target, WindowMessage message)
{
    std::scoped_lock hold(mutex_);
    auto at = registrations_.find(target);
    if (at == registrations_.end() || at->second.receiver.isNull())
        return;
    QMetaObject::invokeMethod(
        at->second.receiver.data(),
        [handler = at->second.handler, message] { handler(message, {}); }, Qt::QueuedConnection);
}

void QtWindowPort::RunOnGuiThread(const std::function<void()>& work)
{
    // Checked again on the GUI thread: boxes may have closed while the call waited in the queue.
    auto unlessClosed = [this, &work] {
        if (!AreBoxesClosed())
            work();
    };
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        unlessClosed();
        return;
    }
    QMetaObject::invokeMethod(application, unlessClosed, Qt::BlockingQueuedConnection);
}

void QtWindowPort::ShowBox(BoxKind kind, std::string_view title, std::string_view text)
{
    QPointer<QWidget> owner;
    NoticeHandler notice;
    {
        std::scoped_lock hold(mutex_);
        owner = boxOwner_;
        notice = noticeHandler_;
    }
    QString caption = QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
    QString body = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (notice && owner &&
        (kind == BoxKind::Information || QThread::currentThread() != owner->thread())) {
        QMetaObject::invokeMethod(
            owner.data(), [notice, kind, body] { notice(kind, body); }, Qt::QueuedConnection);
        return;
    }
    RunOnGuiThread([&] {
        QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                 : kind == BoxKind::Warning ? QMessageBox::Warning
                                                            : QMessageBox::Information;
        QMessageBox box(icon, caption, body, QMessageBox::Ok, owner.data());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

bool QtWindowPort::AskYesNo(std::string_view title, std::string_view text)
{
    QPointer<QWidget> owner;
    {
        std::scoped_lock hold(mutex_);
        owner = boxOwner_;
    }
    QString caption = QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
    QString body = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    bool yes = true;
    RunOnGuiThread([&] {
        QMessageBox box(QMessageBox::Question, caption, body, QMessageBox::Yes | QMessageBox::No,
                        owner.data());
        box.setWindowModality(Qt::ApplicationModal);
        yes = box.exec() == QMessageBox::Yes;
    });
    return yes;
}
