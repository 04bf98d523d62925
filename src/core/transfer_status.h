#pragma once

#include <cstdint>

// The transfer in progress as the status page shows it. The call and transfer code change it and
// then send a status message; the page only reads (take a copy with TransferStatusSnapshot()).
struct TransferStatus {
    std::uint32_t currentSize = 0;
    std::uint32_t bytesDone = 0;
    std::uint32_t startOffset =
        0; // where this call took the file up: a resumed file's earlier part
    char currentFile[40] = {};
    char statusText[100] = {};
    std::int32_t currentFileTime = -1; // -1: unknown
};

// Runs change on the shared record under its lock.
template <typename Change> void UpdateTransferStatus(Change&& change);
[[nodiscard]] TransferStatus TransferStatusSnapshot();

// Implementation detail of UpdateTransferStatus.
TransferStatus& LockTransferStatus();
void UnlockTransferStatus();

template <typename Change> void UpdateTransferStatus(Change&& change)
{
    change(LockTransferStatus());
    UnlockTransferStatus();
}
