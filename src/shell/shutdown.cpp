#include "shell/shutdown.h"

#include <QEventLoop>
#include <QTimer>

#include "netmail/netmail_scan.h"
#include "poll/poll_thread.h"
#include "shell/qt_window_port.h"

static constexpr int kEndCheckMilliseconds = 20;

void EndWorkers(QtWindowPort& port)
{
    port.CloseBoxes();
    ClosePollThread();
    // Joining here at once could hang: a worker may be waiting for the main thread to handle a
    // message it sent.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
        if (HasPollThreadEnded() && !IsPackNetmailRunning())
            loop.quit();
    });
    check.start(kEndCheckMilliseconds);
    loop.exec();
    JoinPollThread();
    JoinPackNetmailThreads();
}
