#include "shell/main_window.h"

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "core/send_list.h"
#include "core/temp_directory.h"
#include "shell/qt_window_port.h"
#include "shell/startup.h"

MainWindow::MainWindow(QtWindowPort& port)
    : port_(port)
{
    setWindowTitle(kMainWindowClass);
    resize(800, 600);
    StartWork();
}

void MainWindow::StartWork()
{
    port_.SetBoxOwner(this);
    WriteLog("%s", "");
    WriteLog("Osgrave Tidewell/2 version %s started. (%s)", "5", __DATE__ " " __TIME__);
    SendList().DeleteAll();
    TruncateLog();
    if (!FieldText(SettingsSnapshot().configuration.dirTemp).empty())
        ClearTempDirectory();
}
