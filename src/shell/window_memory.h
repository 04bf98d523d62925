#pragma once

#include <QSize>
#include <QString>

class QWidget;

// What the desktop program remembers about its windows for the user, in the user's configuration
// directory ($XDG_CONFIG_HOME/tidewell/tidewell.conf), never in TW.INI, which belongs to a working
// directory.

// Whether closing the main window while the tray icon is shown only hides it ("closeToTray",
// on unless set off).
[[nodiscard]] bool CloseHidesWindow();
// Stores the window's size and position under key.
void RememberGeometry(const QWidget& window, const QString& key);
// Gives the window its remembered size and position; the first time, firstSize, made smaller
// where the available screen is smaller.
void RestoreGeometry(QWidget& window, const QString& key, QSize firstSize);
