#pragma once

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

// Whether cutFd (a LineCut's WakeFd, or -1 for none) says the line has been cut.
[[nodiscard]] bool IsLineCut(int cutFd);
