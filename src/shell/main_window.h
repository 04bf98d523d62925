#pragma once

#include <array>
#include <memory>

#include <QMainWindow>
#include <QTimer>

#include "platform/window_port.h"
#include "shell/main_commands.h"
#include "shell/poll_scheduler.h"

class LogPage;
class ProgramTray;
class MailQueuePage;
class PollQueuePage;
class QSplitter;
class QtWindowPort;
class StatusPage;

// The main window: the menu, the four pages in the splitters of its client area, the start-up poll
// and the orderly close. Creating it starts the program's work in a fixed order.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(QtWindowPort& port, MainActions actions);
    ~MainWindow() override;

    void Dispatch(CommandId id);
    // Before the program is set up (no boss), the first-run assistant; what it stores is packed.
    void OfferFirstRun();

    [[nodiscard]] MailQueuePage& MailQueueView() const { return *mailQueuePage_; }
    [[nodiscard]] PollQueuePage& PollQueueView() const { return *pollQueuePage_; }
    [[nodiscard]] LogPage& LogView() const { return *logPage_; }
    // Timer 1: the delay before the start-up poll.
    [[nodiscard]] const QTimer& AutopollTimer() const { return autopollTimer_; }
    // Polls all bosses as the settings' schedule says; Setup sets it anew.
    [[nodiscard]] PollScheduler& Scheduler() { return scheduler_; }
    // Null when the desktop has no tray.
    [[nodiscard]] ProgramTray* Tray() const { return tray_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreatePages();
    void ArrangeFocus();
    void CreateMenu();
    void StartWork();
    void HandleMessage(WindowMessage message);
    void DecideStartupPoll();
    void StartupPoll();
    void ShowAbout();
    void Setup();
    void RescanMailQueue();

    QtWindowPort& port_;
    MainActions actions_;
    MailQueuePage* mailQueuePage_ = nullptr;
    PollQueuePage* pollQueuePage_ = nullptr;
    StatusPage* statusPage_ = nullptr;
    LogPage* logPage_ = nullptr;
    std::array<QSplitter*, 3> splitters_{}; // between the rows, the queues, status and log
    QTimer autopollTimer_;
    PollScheduler scheduler_;
    std::unique_ptr<ProgramTray> tray_; // when the desktop has a tray
    bool closing_ = false;
};
