#pragma once

#include <QSize>
#include <QString>

class QSplitter;
class QWidget;

// What the desktop program remembers about its windows for the user, in the user's configuration
// directory ($XDG_CONFIG_HOME/tidewell/tidewell.conf), never in TW.INI, which belongs to a working
// directory.

// Whether closing the main window while the tray icon is shown only hides it ("closeToTray",
// on unless set off).
[[nodiscard]] bool CloseHidesWindow();
// Stores the window's size and position under key.
void RememberGeometry(const QWidget& window, const QString& key);
// Gives the window its size and position remembered under key; false when there are none.
[[nodiscard]] bool RestoreGeometry(QWidget& window, const QString& key);
// Stores where the splitter's handles are, under key and the splitter's object name.
void RememberSplitter(const QSplitter& splitter, const QString& key);
// Puts the splitter's handles where they were remembered; false when nothing was.
[[nodiscard]] bool RestoreSplitter(QSplitter& splitter, const QString& key);
// size, made smaller where the available screen is smaller.
[[nodiscard]] QSize FitToScreen(QSize size);
// Moves the window so that it is centred over parent's window (or the primary screen without
// one), kept inside the available part of that screen.
void CentreOver(QWidget& window, const QWidget* parent);
