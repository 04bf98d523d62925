// Any bytes as a stored message: ReadMsgAddresses must neither crash nor read past its buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "core/fixed_text.h"
#include "netmail/stored_message.h"

static BossTable FuzzBosses()
{
    BossTable bosses{};
    SetField(bosses[0].bossName, "First");
    bosses[0].bossAddress = {2, 280, 1, 0};
    bosses[0].pointAddress = {2, 280, 1, 5};
    bosses[3].bossAddress = {3, 100, 200, 0}; // a free slot still gives zones
    bosses[3].pointAddress = {4, 100, 200, 7};
    return bosses;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const BossTable bosses = FuzzBosses();
    // The message lives in memory but is read through its path, as the scan reads it.
    int fd = ::memfd_create("msg", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        NetAddress origin, destination;
        AttachAction action;
        bool ok = ReadMsgAddresses(path, bosses, origin, destination, action);
        if (!ok && (origin != NetAddress{} || destination != NetAddress{}))
            __builtin_trap(); // a failed read must give zeros
        (void)IsOutgoingMsg(path, bosses);
        (void)QueryMsgKind(path);
    }
    ::close(fd);
    return 0;
}
