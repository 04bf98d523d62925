#pragma once

#include <cstdint>
#include <string>

#include "core/record_list.h"

// A file offered in the call in progress.
struct SendListEntry {
    std::string path;      // full path of the file to send
    std::uint32_t offered; // 1 once handed to the transfer or skipped
    std::uint32_t sent;    // 1 once sent completely
};

// The files of the call in progress: emptied before each call by the poll thread, filled by the
// call driver, read by the status update afterwards. Only the poll thread uses it.
RecordList<SendListEntry>& SendList();
