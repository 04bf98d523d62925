#include "session/binkp/outgoing_files.h"

#include <algorithm>
#include <fcntl.h>

#include "session/sent_file.h"
#include "session/transfer_message.h"

namespace binkp {

namespace {

using Direction = TransferProgress::Direction;

std::string BaseName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<OutgoingFiles::Offer> OutgoingFiles::StartNext()
{
    if (!resend_.empty()) {
        current_ = std::move(resend_.front());
        resend_.pop_front();
        if (current_->args.offset != 0)
            TransferMessage("Sending %s from %lld", current_->path.c_str(),
                            static_cast<long long>(current_->args.offset));
        progress_.Start(Direction::Sending, current_->path, current_->args.size,
                        current_->args.time, current_->args.offset);
        return Offer{current_->args, false};
    }
    current_ = OpenNextEntry();
    if (!current_)
        return std::nullopt;
    TransferMessage("Sending %s", current_->path.c_str());
    progress_.Start(Direction::Sending, current_->path, current_->args.size, current_->args.time,
                    0);
    return Offer{current_->args, true};
}

std::optional<OutgoingFiles::OutFile> OutgoingFiles::OpenNextEntry()
{
    for (SendListEntry& entry : sendList_) {
        if (entry.offered != 0)
            continue;
        entry.offered = 1;
        const std::string path = entry.path;
        std::optional<FileStatus> status = QueryFileStatus(path);
        if (!status) {
            TransferMessage("Unable to find %s, skipping", path.c_str());
            continue;
        }
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.IsValid()) {
            TransferMessage("Unable to open %s, skipping", path.c_str());
            continue;
        }
        OutFile file;
        file.args = {EscapeFileName(BaseName(path)), static_cast<std::int64_t>(status->size),
                     static_cast<std::int64_t>(status->modified), 0};
        file.path = path;
        file.entry = &entry;
        file.offered = *status;
        file.fd = std::move(fd);
        file.start = Clock::now();
        return file;
    }
    return std::nullopt;
}

void OutgoingFiles::Advance(std::int64_t count)
{
    current_->position += count;
    progress_.Show(Direction::Sending, current_->position, false);
}

void OutgoingFiles::FinishCurrent()
{
    progress_.Show(Direction::Sending, current_->position, true);
    awaitingGot_.push_back(std::move(*current_));
    current_.reset();
}

// The file these arguments name taken out of the transfer: the one going out or one awaiting
// its M_GOT.
std::optional<OutgoingFiles::OutFile> OutgoingFiles::Take(const FileArgs& args)
{
    std::optional<OutFile> file;
    if (current_ && SameFile(current_->args, args)) {
        file = std::move(current_);
        current_.reset();
        return file;
    }
    auto found = std::find_if(awaitingGot_.begin(), awaitingGot_.end(),
                              [&](const OutFile& out) { return SameFile(out.args, args); });
    if (found == awaitingGot_.end())
        return file;
    file = std::move(*found);
    awaitingGot_.erase(found);
    return file;
}

void OutgoingFiles::Confirmed(const FileArgs& args)
{
    std::optional<OutFile> file = Take(args);
    if (!file)
        return;
    TransferMessage("Sent %s, %lld bytes, %lld cps", file->path.c_str(),
                    static_cast<long long>(file->args.size),
                    Cps(file->position - file->args.offset, file->start));
    // M_GOT names the file as we offered it: the remote holds all of it.
    if (file->entry != nullptr)
        MarkSentWhenWhole(*file->entry, file->offered, file->args.size);
}

void OutgoingFiles::Skipped(const FileArgs& args)
{
    if (std::optional<OutFile> file = Take(args))
        TransferMessage("%s skipped by the remote", file->path.c_str());
}

void OutgoingFiles::AskedAgain(const FileArgs& args)
{
    std::optional<OutFile> file = Take(args);
    if (!file)
        return;
    file->args.offset = args.offset;
    file->position = args.offset;
    resend_.push_front(std::move(*file));
}

bool OutgoingFiles::CutOff() const
{
    bool unsent = !Idle();
    for (const SendListEntry& entry : sendList_)
        unsent = unsent || entry.offered == 0;
    if (current_)
        TransferMessage("Failed to send %s, sent %lld bytes", current_->path.c_str(),
                        static_cast<long long>(current_->position));
    return unsent;
}

} // namespace binkp
