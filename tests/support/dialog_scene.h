#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "core/configuration.h"
#include "platform/recording_window_port.h"
#include "scratch_dir.h"

// One dialog test: a fresh working directory with netmail/, temp/ and nodelist/ (the fixture
// lists and a segment with 2:280/5, compiled by our compiler), settings pointing there with two
// bosses (2:280/1.0, which the nodelist knows, and 2:281/3.0, which it does not), empty queues,
// and a recording window port, so warnings are noted instead of shown.
class DialogScene {
public:
    DialogScene();
    ~DialogScene();
    DialogScene(const DialogScene&) = delete;
    DialogScene& operator=(const DialogScene&) = delete;

    [[nodiscard]] std::string NetmailDir() const { return scratch_.Path() + "/netmail/"; }
    [[nodiscard]] std::string TempDir() const { return scratch_.Path() + "/temp/"; }
    [[nodiscard]] std::string Path(const std::string& name) const { return scratch_.File(name); }
    // Stores settings as the program's settings.
    void Publish() { ReplaceSettings(settings); }
    // The texts of the boxes shown so far.
    [[nodiscard]] QStringList BoxTexts() const;
    // The stored messages in the netmail directory, by name.
    [[nodiscard]] QStringList MessageNames() const;

    Settings settings{};
    RecordingWindowPort port;

private:
    ScratchDir scratch_;
    WorkingDirectoryScope workingDirectory_{scratch_.Path()};
};

// The addresses of the poll queue, in queue order.
[[nodiscard]] QStringList PollQueueAddresses();

// Acts on modal dialogs as they show, one step each, in order: a step waits until the active
// modal window is of its type and has not been handled yet. A step that opens another modal
// dialog must do so later (ClickLater), so that the script goes on serving it. A modal dialog
// that no step takes within five seconds is rejected, so a failing test ends.
class ModalScript {
public:
    ModalScript();

    template <typename Dialog> ModalScript& Then(std::function<void(Dialog*)> step)
    {
        steps_.push_back([step](QWidget* modal) {
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (dialog == nullptr)
                return false;
            step(dialog);
            return true;
        });
        return *this;
    }
    [[nodiscard]] bool Done() const { return next_ == steps_.size(); }

private:
    std::vector<std::function<bool(QWidget*)>> steps_;
    std::size_t next_ = 0;
    QList<QPointer<QWidget>> handled_; // a destroyed dialog drops out, whatever its address
    QTimer timer_;
    QElapsedTimer sinceProgress_;
};

// Clicks the button from the event loop, after the current step has returned.
void ClickLater(QAbstractButton* button);

// The child of the given object name; the test fails when there is none.
template <typename Widget> Widget* Child(QWidget* parent, const char* name)
{
    auto* child = parent->findChild<Widget*>(QString::fromLatin1(name));
    if (child == nullptr)
        qFatal("no child %s", name);
    return child;
}
