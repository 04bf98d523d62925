#include "platform/file_move.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

MoveResult MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::NameTaken;
    if (errno != EINVAL)
        return MoveResult::Failed;
    // A file system without the no-replace rename: a second link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? MoveResult::NameTaken : MoveResult::Failed;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return MoveResult::Failed;
    }
    return MoveResult::Moved;
}
