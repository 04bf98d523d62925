#include "session/binkp/incoming_files.h"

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

IncomingFiles::Answer IncomingFiles::Finish()
{
    InFile in = std::move(*file_);
    file_.reset();
    progress_.Show(Direction::Receiving, in.args.size, true);
    if (!in.file.Complete())
        return Answering(Answer::Leave, in.args);
    TransferMessage("Received %s, %lld bytes, %lld cps", in.file.FinalPath().c_str(),
                    static_cast<long long>(in.args.size),
                    Cps(in.args.size - in.args.offset, in.start));
    return Answering(Answer::Got, in.args);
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
