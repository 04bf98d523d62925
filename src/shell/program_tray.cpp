#include "shell/program_tray.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyle>

#include "shell/pictures.h"
#include "ui/kit/window_memory.h"

ProgramTray::ProgramTray(QMainWindow& window, std::function<void(CommandId)> dispatch)
    : window_(window)
{
    const std::pair<const char*, CommandId> commands[] = {
        {"&Poll all bosses", CommandId::PollAllBosses},
        {"&Send all mail", CommandId::SendAllMail},
    };
    for (const auto& [text, id] : commands) {
        CommandId command = id;
        connect(menu_.addAction(QString::fromLatin1(text)), &QAction::triggered, this,
                [dispatch, command] { dispatch(command); });
    }
    menu_.addSeparator();
    connect(menu_.addAction(QStringLiteral("S&how/Hide")), &QAction::triggered, this,
            &ProgramTray::ToggleWindow);
    connect(menu_.addAction(QStringLiteral("&Quit")), &QAction::triggered, this,
            [dispatch] { dispatch(CommandId::Quit); });
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    ToggleWindow();
            });
    SetState(State::Idle);
}

void ProgramTray::SetState(State state)
{
    state_ = state;
    QStyle* style = QApplication::style();
    switch (state) {
    case State::Idle:
        icon_.setIcon(ProgramIcon());
        icon_.setToolTip(window_.windowTitle() + QStringLiteral(": idle"));
        return;
    case State::Calling:
        icon_.setIcon(style->standardIcon(QStyle::SP_BrowserReload));
        icon_.setToolTip(window_.windowTitle() + QStringLiteral(": calling"));
        return;
    case State::Error:
        icon_.setIcon(style->standardIcon(QStyle::SP_MessageBoxCritical));
        icon_.setToolTip(window_.windowTitle() + QStringLiteral(": the last run failed"));
        return;
    }
}

void ProgramTray::ToggleWindow()
{
    if (window_.isVisible() && !window_.isMinimized()) {
        window_.hide();
        return;
    }
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

bool ClosingHidesWindow(ProgramTray* tray)
{
    return tray != nullptr && tray->Icon().isVisible() && CloseHidesWindow();
}
