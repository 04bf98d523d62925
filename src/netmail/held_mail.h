#pragma once

#include <vector>

#include "address/net_address.h"
#include "netmail/mail_queue.h"

// The destinations whose mail the user holds, one address a line in the working directory. Held
// mail stays queued: no call offers it and no poll is queued for it until it is released.
inline constexpr const char* kHeldMailName = "tw.hld";

[[nodiscard]] std::vector<NetAddress> ReadHeldDestinations();
// Sets each packet's held mark from the list.
void MarkHeldPackets(MailQueueList& queue, const std::vector<NetAddress>& held);
// Holds or releases one destination: rewrites the list and marks the queued packets (it takes
// ProcessLock() for that). False when the list could not be written; nothing changed then.
[[nodiscard]] bool SetDestinationHeld(const NetAddress& destination, bool held);
