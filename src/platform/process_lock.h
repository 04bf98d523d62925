#pragma once

#include <mutex>

// The one process-wide lock that every walk and change of the poll queue and the mail queue takes.
// Recursive, so a queue operation may call another. Never hold it across a message box, a sent
// window message, a pause or a call.
std::recursive_mutex& ProcessLock();
