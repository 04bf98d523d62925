#pragma once

#include <functional>

#include <QDialog>

#include "session/remote_description.h"

// "Osgrave Tidewell/2 - EMSI info": what the remote said about itself when the call began,
// copied when the window is made, so later calls do not change it. Modeless; closing it deletes
// it and has no effect on a call.
class EmsiInfoWindow : public QDialog {
    Q_OBJECT
public:
    EmsiInfoWindow(QWidget* owner, const RemoteDescription& remote);
};

// Opens an EMSI info window for remote centred over owner and returns at once. GUI thread.
void OpenEmsiInfoWindow(QWidget* owner, const RemoteDescription& remote);

// The call driver's hook: copies the remote's data and posts it to the GUI thread, which opens
// the window there, owned by owner. owner must live as long as calls may be made (the main window
// does). Any thread; returns at once.
[[nodiscard]] std::function<void(const RemoteDescription&)> EmsiInfoPoster(QWidget* owner);
