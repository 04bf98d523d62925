#include "core/poll_flags.h"

std::atomic<bool>& StartRequest()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& AbortFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& TerminateFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
