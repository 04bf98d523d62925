#include "netmail/deleted_messages.h"

#include <cerrno>
#include <sys/stat.h>

#include "core/log.h"
#include "platform/file_move.h"

static constexpr int kMaxNameTries = 1000;

// "12.MSG" as it is, then "12~1.MSG", "12~2.MSG"...
static std::string DeletedName(const std::string& msgName, int attempt)
{
    if (attempt == 0)
        return msgName;
    const std::size_t dot = msgName.rfind('.');
    const std::string stem = dot == std::string::npos ? msgName : msgName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : msgName.substr(dot);
    return stem + "~" + std::to_string(attempt) + extension;
}

std::optional<std::string> MoveMessageToDeleted(const std::string& dirNetmail,
                                                const std::string& msgName)
{
    const std::string from = dirNetmail + msgName;
    const std::string folder = dirNetmail + kDeletedFolder;
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        WriteLog("Unable to create %s, %s not deleted", folder.c_str(), from.c_str());
        return std::nullopt;
    }
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::string to = folder + DeletedName(msgName, attempt);
        switch (MoveWithoutReplacing(from, to)) {
        case MoveResult::Moved: WriteLog("Moved %s to %s", from.c_str(), to.c_str()); return to;
        case MoveResult::NameTaken: continue;
        case MoveResult::Failed: break;
        }
        break;
    }
    WriteLog("Unable to move %s to %s", from.c_str(), folder.c_str());
    return std::nullopt;
}
