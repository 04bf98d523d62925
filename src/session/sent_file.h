#pragma once

#include <cstdint>

#include "core/send_list.h"
#include "platform/file_status.h"

// The one rule of both ways for a file the remote confirmed: it counts as sent only when it went
// out whole (bytesOut reaches the offered size) and still has the size and time it was offered
// with; otherwise the log says so and it goes again in a later call.
void MarkSentWhenWhole(SendListEntry& entry, const FileStatus& offered, std::int64_t bytesOut);
