#pragma once

#include <functional>

#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/main_commands.h"

class QMainWindow;

// The program's icon in the desktop's tray: its state, the poll commands, Show/Hide and Quit.
class ProgramTray : public QObject {
public:
    enum class State { Idle, Calling, Error };

    ProgramTray(QMainWindow& window, std::function<void(CommandId)> dispatch);

    [[nodiscard]] QSystemTrayIcon& Icon() { return icon_; }
    [[nodiscard]] State CurrentState() const { return state_; }
    void SetState(State state);
    // Shows a hidden window in front, hides a shown one.
    void ToggleWindow();

private:
    QMainWindow& window_;
    QMenu menu_;
    QSystemTrayIcon icon_;
    State state_ = State::Idle;
};

// Whether closing the main window only hides it: tray (null without one) shows its icon and the
// user left "closeToTray" on.
[[nodiscard]] bool ClosingHidesWindow(ProgramTray* tray);
