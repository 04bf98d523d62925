#pragma once

#include <functional>

#include <QDialog>

#include "session/emsi_data.h"

// "Osgrave Tidewell/2 - EMSI info": what the remote said about itself in its EMSI data packet,
// copied when the window is made, so later calls do not change it. Modeless; closing it deletes
// it and has no effect on a call.
class EmsiInfoWindow : public QDialog {
    Q_OBJECT
public:
    EmsiInfoWindow(QWidget* owner, const EmsiData& remote);
};

// Opens an EMSI info window for remote at the mouse pointer and returns at once. GUI thread.
void OpenEmsiInfoWindow(QWidget* owner, const EmsiData& remote);

// The call driver's hook: copies the remote's data and posts it to the GUI thread, which opens
// the window there, owned by owner. owner must live as long as calls may be made (the main window
// does). Any thread; returns at once.
[[nodiscard]] std::function<void(const EmsiData&)> EmsiInfoPoster(QWidget* owner);
