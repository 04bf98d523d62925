#include "platform/line_cut.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

LineCut::LineCut()
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void LineCut::Cut()
{
    const std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
}
