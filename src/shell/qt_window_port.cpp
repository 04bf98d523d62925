#include "shell/qt_window_port.h"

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

bool QtWindowPort::Find(Window target, Registration& found)
{
    std::scoped_lock hold(mutex_);
    auto at = registrations_.find(target);
    if (at == registrations_.end() || at->second.receiver.isNull())
        return false;
    found = at->second;
    return true;
}

void QtWindowPort::Send(Window target, WindowMessage message, std::string_view text)
{
    Registration registration;
    if (!Find(target, registration))
        return;
    QObject* receiver = registration.receiver.data();
    std::string copy(text);
    auto deliver = [handler = registration.handler, message, copy] { handler(message, copy); };
    // A blocking queued call to an object of the calling thread would hang.
    if (QThread::currentThread() == receiver->thread()) {
        deliver();
        return;
    }
    QMetaObject::invokeMethod(receiver, deliver, Qt::BlockingQueuedConnection);
}

void QtWindowPort::Post(Window target, WindowMessage message)
{
    Registration registration;
    if (!Find(target, registration))
        return;
    QMetaObject::invokeMethod(
        registration.receiver.data(),
        [handler = registration.handler, message] { handler(message, {}); }, Qt::QueuedConnection);
}

void QtWindowPort::RunOnGuiThread(const std::function<void()>& work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

void QtWindowPort::ShowBox(BoxKind kind, std::string_view title, std::string_view text)
{
    QPointer<QWidget> owner;
    {
        std::scoped_lock hold(mutex_);
        owner = boxOwner_;
    }
    QString caption = QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
    QString body = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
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
    bool yes = false;
    RunOnGuiThread([&] {
        QMessageBox box(QMessageBox::Question, caption, body, QMessageBox::Yes | QMessageBox::No,
                        owner.data());
        box.setWindowModality(Qt::ApplicationModal);
        yes = box.exec() == QMessageBox::Yes;
    });
    return yes;
}
