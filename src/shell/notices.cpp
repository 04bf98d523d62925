#include "shell/notices.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "core/log.h"

void ShowNotice(QMainWindow& window, QSystemTrayIcon* tray, BoxKind kind, const QString& text)
{
    window.statusBar()->showMessage(text);
    const char* title = kind == BoxKind::Error     ? "Error"
                        : kind == BoxKind::Warning ? "Warning"
                                                   : "Information";
    if (kind != BoxKind::Information)
        WriteLog("%s: %s", title, text.toLatin1().constData());
    if (tray == nullptr || !tray->isVisible() || window.isActiveWindow())
        return;
    const QSystemTrayIcon::MessageIcon icon = kind == BoxKind::Error ? QSystemTrayIcon::Critical
                                              : kind == BoxKind::Warning
                                                  ? QSystemTrayIcon::Warning
                                                  : QSystemTrayIcon::Information;
    tray->showMessage(window.windowTitle(), text, icon);
}
