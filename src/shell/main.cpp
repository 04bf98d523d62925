#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "core/sound.h"
#include "shell/main_window.h"
#include "shell/qt_window_port.h"
#include "shell/startup.h"

int main(int argc, char* argv[])
{
    // Transfer progress lines also go to standard output and must appear at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication application(argc, argv);
    QtWindowPort port;
    SetWindowPort(&port);

    StartupLocks locks;
    if (PrepareStartup(locks) == StartupOutcome::AlreadyRunning)
        return 1;

    int result = 0;
    {
        MainWindow window(port, ProgramActions());
        window.show();
        result = application.exec();
    }
    SoundShutdown();
    SetWindowPort(nullptr);
    // Workers are not waited for: a call may still run after "Quit". End without running the
    // destructors of the queues it may be using.
    std::_Exit(result);
}
