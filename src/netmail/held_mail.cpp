#include "netmail/held_mail.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>

#include "core/log.h"
#include "platform/process_lock.h"
#include "platform/replacement_file.h"

static bool Contains(const std::vector<NetAddress>& list, const NetAddress& address)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const NetAddress& held) { return SameNetAddress(held, address); });
}

std::vector<NetAddress> ReadHeldDestinations()
{
    std::vector<NetAddress> held;
    std::ifstream file(kHeldMailName);
    std::string line;
    while (std::getline(file, line)) {
        NetAddress address{};
        if (ParseNetAddress(line, address) && !Contains(held, address))
            held.push_back(address);
    }
    return held;
}

void MarkHeldPackets(MailQueueList& queue, const std::vector<NetAddress>& held)
{
    for (MailQueuePacket& packet : queue)
        packet.held = Contains(held, packet.bossAddress);
}

static bool WriteHeldDestinations(const std::vector<NetAddress>& held)
{
    ReplacementFile file(kHeldMailName);
    for (const NetAddress& address : held)
        file.Write(FormatNetAddress(address) + "\n");
    return file.Commit();
}

bool SetDestinationHeld(const NetAddress& destination, bool held)
{
    std::vector<NetAddress> list = ReadHeldDestinations();
    std::erase_if(list,
                  [&](const NetAddress& address) { return SameNetAddress(address, destination); });
    if (held)
        list.push_back(destination);
    if (!WriteHeldDestinations(list)) {
        WriteLog("Unable to write %s", kHeldMailName);
        return false;
    }
    std::scoped_lock hold(ProcessLock());
    MarkHeldPackets(MailQueue(), list);
    return true;
}
