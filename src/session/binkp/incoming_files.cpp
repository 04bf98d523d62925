#include "session/binkp/incoming_files.h"

#include <algorithm>
#include <sys/statvfs.h>

#include "session/transfer_message.h"

namespace binkp {

namespace {

using Direction = TransferProgress::Direction;

bool FitsOnDisk(const std::string& directory, std::int64_t bytes)
{
    struct statvfs space;
    if (::statvfs(directory.c_str(), &space) != 0)
        return true; // let the write tell
    auto available = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return static_cast<unsigned long long>(bytes) <= available;
}

} // namespace

IncomingFiles::Answer IncomingFiles::Offer(const FileArgs& args)
{
    // The answer to our M_GET: the file waits open at the offset we asked for. A remote that
    // cannot go on from there starts the file again.
    if (file_ && !file_->receiving && SameFile(file_->args, args) &&
        (args.offset == file_->position || args.offset == 0)) {
        if (args.offset != file_->position && !file_->file.Seek(0)) {
            TransferMessage("Unable to write %s, session ended", file_->name.c_str());
            return Fail("Cannot store the file");
        }
        file_->position = args.offset;
        file_->args.offset = args.offset;
        return Begin();
    }
    Stop();
    return Open(args);
}

IncomingFiles::Answer IncomingFiles::Open(const FileArgs& args)
{
    InFile in;
    in.args = args;
    const std::string plain = UnescapeFileName(args.name);
    switch (in.file.Open(dirIncoming_, plain, args.size, args.time)) {
    case InboundDecision::Receive: break;
    case InboundDecision::AlreadyHere: return Answering(Answer::Got, args);
    case InboundDecision::Refused: return Answering(Answer::Skip, args);
    case InboundDecision::CannotStore: return Answering(Answer::Leave, args);
    }
    in.name = SafeInboundName(plain).value_or(plain);
    in.position = in.file.Offset();
    if (!FitsOnDisk(dirIncoming_, args.size - in.position)) {
        TransferMessage("No room for %s, %lld bytes, file skipped", in.name.c_str(),
                        static_cast<long long>(args.size));
        in.file.Keep();
        return Answering(Answer::Leave, args);
    }
    file_ = std::move(in);
    if (args.offset == file_->position)
        return Begin();
    // The remote waits for our word, or starts elsewhere than we stopped: ask for the rest.
    FileArgs get = args;
    get.offset = file_->position;
    return Answering(Answer::Get, get);
}

IncomingFiles::Answer IncomingFiles::Begin()
{
    InFile& in = *file_;
    in.receiving = true;
    in.start = Clock::now();
    if (in.position != 0)
        TransferMessage("Receiving %s, %lld bytes, starting at %lld", in.name.c_str(),
                        static_cast<long long>(in.args.size), static_cast<long long>(in.position));
    else
        TransferMessage("Receiving %s, %lld bytes", in.name.c_str(),
                        static_cast<long long>(in.args.size));
    progress_.Start(Direction::Receiving, in.name, in.args.size, in.args.time, in.position);
    return in.position == in.args.size ? Finish() : Answer::None;
}

IncomingFiles::Answer IncomingFiles::TakeData(std::span<const std::uint8_t> data)
{
    if (!file_ || !file_->receiving)
        return Answer::None;
    InFile& in = *file_;
    if (static_cast<std::int64_t>(data.size()) > in.args.size - in.position) {
        TransferMessage("The remote sent more of %s than its size of %lld bytes, session ended",
                        in.name.c_str(), static_cast<long long>(in.args.size));
        return Fail("More data than the file's size");
    }
    if (!in.file.Write(data)) {
        TransferMessage("Unable to write %s, session ended", in.name.c_str());
        return Fail("Cannot store the file");
    }
    in.position += static_cast<std::int64_t>(data.size());
    progress_.Show(Direction::Receiving, in.position, false);
    return in.position == in.args.size ? Finish() : Answer::None;
}

// The file waits for the next ConfirmWhole.
IncomingFiles::Answer IncomingFiles::Finish()
{
    InFile in = std::move(*file_);
    file_.reset();
    progress_.Show(Direction::Receiving, in.args.size, true);
    in.cps = Cps(in.args.size - in.args.offset, in.start);
    whole_.push_back(std::move(in));
    return Answer::None;
}

std::vector<std::pair<IncomingFiles::Answer, FileArgs>> IncomingFiles::ConfirmWhole()
{
    std::vector<std::pair<Answer, FileArgs>> answers;
    if (whole_.empty())
        return answers;
    std::vector<InboundFile*> files;
    for (InFile& in : whole_)
        files.push_back(&in.file);
    const std::vector<bool> stored = CompleteTogether(files);
    for (std::size_t i = 0; i < whole_.size(); ++i) {
        const InFile& in = whole_[i];
        if (!stored[i]) {
            answers.emplace_back(Answer::Leave, in.args);
            continue;
        }
        TransferMessage("Received %s, %lld bytes, %lld cps", in.file.FinalPath().c_str(),
                        static_cast<long long>(in.args.size), in.cps);
        answers.emplace_back(Answer::Got, in.args);
    }
    whole_.clear();
    return answers;
}

bool IncomingFiles::Waits(const std::string& escapedName) const
{
    return std::any_of(whole_.begin(), whole_.end(),
                       [&](const InFile& in) { return in.args.name == escapedName; });
}

void IncomingFiles::Stop()
{
    if (!file_)
        return;
    file_->file.Keep();
    if (file_->receiving)
        TransferMessage("Failed to receive %s, received %lld bytes, kept for the next call",
                        file_->name.c_str(), static_cast<long long>(file_->position));
    file_.reset();
}

IncomingFiles::Answer IncomingFiles::Fail(const char* failure)
{
    failure_ = failure;
    return Answer::Failed;
}

IncomingFiles::Answer IncomingFiles::Answering(Answer answer, const FileArgs& args)
{
    reply_ = args;
    return answer;
}

} // namespace binkp
