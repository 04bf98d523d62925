#pragma once

#include <poll.h>

#include "platform/unique_fd.h"

// Lets another thread end a call at once: once cut, every wait on the line ends and every later
// read or write fails as if the carrier had dropped, so the call hangs up promptly even in the
// middle of a transfer. A cut is for good.
class LineCut {
public:
    LineCut();

    // Any thread.
    void Cut();
    // Readable once cut: wait on it beside the line. -1 when no descriptor was left to make one;
    // such a cut does nothing.
    [[nodiscard]] int WakeFd() const { return wake_.Get(); }

private:
    UniqueFd wake_;
};

// Whether cutFd (a LineCut's WakeFd, or -1 for none) says the line has been cut. Inline, so that
// the ZModem engine, which links nothing else of the program, can use it too.
[[nodiscard]] inline bool IsLineCut(int cutFd)
{
    if (cutFd < 0)
        return false;
    pollfd entry{cutFd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}
