#pragma once

#include <string_view>

#include "core/configuration.h"
#include "core/send_list.h"

// Settles the first mail-queue record whose bossAddressString is addressText after a call: each
// entry whose mail left (by sendList) has its stored message marked sent, or deleted when it asks
// for kill-after-sent, and its attached file deleted or truncated as its FLAGS line asked; it is
// then marked done. Everything else stays untouched. Runs on the poll thread.
void UpdateMailStatus(const Configuration& configuration, std::string_view addressText,
                      const RecordList<SendListEntry>& sendList);

// Removes the settled entries, then the records left without entries.
void PurgeMailQueue();
