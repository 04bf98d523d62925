#include "session/sent_file.h"

#include <optional>
#include <string>

#include "session/transfer_message.h"

void MarkSentWhenWhole(SendListEntry& entry, const FileStatus& offered, std::int64_t bytesOut)
{
    const std::string path(entry.path);
    std::optional<FileStatus> now = QueryFileStatus(path);
    const bool whole = now && now->size == offered.size && now->modified == offered.modified &&
                       bytesOut >= 0 && static_cast<std::uint64_t>(bytesOut) == offered.size;
    if (whole)
        entry.sent = 1;
    else
        TransferMessage("%s changed while it was sent, not marked as sent", path.c_str());
}
