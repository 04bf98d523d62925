#pragma once

#include <QString>

#include "platform/window_port.h"

class QMainWindow;
class QSystemTrayIcon;

// Shows what a box would have said without stopping anyone: in the window's status bar, a failure
// also in the log, and as a desktop notification of tray (when there is one) while the window is
// not the active one.
void ShowNotice(QMainWindow& window, QSystemTrayIcon* tray, BoxKind kind, const QString& text);
