#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// True when list holds path (same text) and the file was sent completely.
[[nodiscard]] bool WasSent(const RecordList<SendListEntry>& list, std::string_view path);
// True when any file of list was sent completely.
[[nodiscard]] bool HasSentAny(const RecordList<SendListEntry>& list);
// How many files of list were sent completely.
[[nodiscard]] int CountSent(const RecordList<SendListEntry>& list);
