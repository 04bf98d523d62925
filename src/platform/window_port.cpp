#include "platform/window_port.h"

#include <atomic>

#include "platform/recording_window_port.h"

static RecordingWindowPort& StandIn()
{
    static RecordingWindowPort port;
    return port;
}

static std::atomic<WindowPort*>& InstalledPort()
{
    static std::atomic<WindowPort*> port{nullptr};
    return port;
}

WindowPort& Windows()
{
    WindowPort* port = InstalledPort().load();
    return port != nullptr ? *port : StandIn();
}

void SetWindowPort(WindowPort* port) { InstalledPort().store(port); }
