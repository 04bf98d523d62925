#include "session/binkp/session.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "address/net_address.h"
#include "core/fixed_text.h"
#include "core/program_version.h"
#include "core/transfer_status.h"
#include "platform/clock.h"
#include "platform/file_status.h"
#include "platform/window_port.h"
#include "session/binkp/cram_md5.h"
#include "session/inbound_file.h"
#include "session/printable_text.h"
#include "session/sent_file.h"
#include "session/transfer_message.h"

namespace binkp {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kProgressEvery = 250ms;
constexpr std::chrono::milliseconds kLastWords = 5s; // for M_ERR and the last M_EOB

// "Wed, 16 Dec 2026 11:02:06 +0000", with English names whatever the locale.
std::string MailTime(std::time_t now)
{
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                  kWeekdayNames[utc.tm_wday], utc.tm_mday, kMonthNames[utc.tm_mon],
                  utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// M_ERR and M_BSY end the call with the remote's own words.
void LogRefusal(const Frame& frame)
{
    TransferMessage(static_cast<Command>(frame.command) == Command::Bsy ? "Remote busy: %s"
                                                                        : "Remote error: %s",
                    Printable(ArgumentText(frame)).c_str());
}

// 2:280/1@fidonet as the queues hold it: 2:280/1.0.
std::optional<NetAddress> PresentedAddress(std::string_view text)
{
    NetAddress parsed;
    if (!ParseNetAddress(NormaliseRemoteAddress(text), parsed))
        return std::nullopt;
    return parsed;
}

std::string BaseName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

long long Cps(std::int64_t bytes, std::chrono::steady_clock::time_point start)
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    return elapsed <= 0 ? bytes : bytes * 1000 / elapsed;
}

bool FitsOnDisk(const std::string& directory, std::int64_t bytes)
{
    struct statvfs space;
    if (::statvfs(directory.c_str(), &space) != 0)
        return true; // let the write tell
    auto available = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return static_cast<unsigned long long>(bytes) <= available;
}

} // namespace

Session::Session(UniqueFd socket, const LocalSystem& local, const NetAddress& called,
                 const SessionLimits& limits, const std::atomic<bool>& abortFlag, bool debug)
    : link_(std::move(socket), debug)
    , local_(local)
    , called_(called)
    , limits_(limits)
    , abort_(abortFlag)
    , debug_(debug)
{
}

// ---- Handshake

HandshakeOutcome Session::Handshake(RemoteSystem& remote)
{
    link_.MarkMovement();
    const Clock::time_point deadline = Clock::now() + limits_.authorisation;
    link_.Queue(Command::Nul, "SYS " + local_.system);
    link_.Queue(Command::Nul, "ZYZ " + local_.sysop);
    link_.Queue(Command::Nul, "LOC " + local_.location);
    link_.Queue(Command::Nul, "NDL TCP,BINKP");
    link_.Queue(Command::Nul, "PHN " + local_.phone);
    link_.Queue(Command::Nul, "TIME " + MailTime(std::time(nullptr)));
    link_.Queue(Command::Nul, "VER Tidewell2/" + std::to_string(kProgramVersionMajor) + "." +
                                  std::to_string(kProgramVersionMinor) + "/Linux binkp/1.1");
    // Non-reliable mode: the remote waits for our M_GET, so a file begun in an earlier call goes
    // on from where it stopped without sending its start again. That wait costs every file a
    // round trip, so only when such a file is there.
    if (local_.partialFilesWait)
        link_.Queue(Command::Nul, "OPT NR");
    std::string addresses;
    for (const std::string& address : local_.addresses)
        addresses += (addresses.empty() ? "" : " ") + address;
    link_.Queue(Command::Adr, addresses);

    bool addressed = false;
    for (;;) {
        Frame frame;
        switch (link_.AwaitFrame(frame, deadline, limits_.silence, abort_)) {
        case FrameLink::Wait::Frame: break;
        case FrameLink::Wait::Closed:
            TransferMessage("The remote closed the connection during the handshake");
            return HandshakeOutcome::Failed;
        case FrameLink::Wait::Failed:
            TransferMessage("Handshake failed: %s", link_.Failure().c_str());
            return HandshakeOutcome::Failed;
        case FrameLink::Wait::TimedOut:
            TransferMessage("No answer from the remote, handshake given up");
            return HandshakeOutcome::Failed;
        case FrameLink::Wait::Aborted: return HandshakeOutcome::Aborted;
        }
        if (!frame.isCommand)
            continue; // data before the session has begun carries nothing for us
        const std::string_view text = ArgumentText(frame);
        switch (static_cast<Command>(frame.command)) {
        case Command::Nul: TakeNul(text, remote); continue;
        case Command::Adr:
            if (addressed)
                continue;
            if (!CheckAddresses(text, remote)) {
                link_.Queue(Command::Err, "Wrong address");
                (void)link_.FlushAll(Clock::now() + kLastWords);
                return HandshakeOutcome::WrongSystem;
            }
            addressed = true;
            SendPassword();
            continue;
        case Command::Ok:
            if (!addressed)
                break;
            if (!local_.password.empty() && text != "secure")
                TransferMessage("The remote did not accept a protected session (%s)",
                                Printable(text).c_str());
            return HandshakeOutcome::Success;
        case Command::Err:
            LogRefusal(frame);
            return addressed ? HandshakeOutcome::PasswordRefused : HandshakeOutcome::Failed;
        case Command::Bsy: LogRefusal(frame); return HandshakeOutcome::Failed;
        case Command::Pwd:
        case Command::File:
        case Command::Eob:
        case Command::Got:
        case Command::Get:
        case Command::Skip: break;
        }
        if (frame.command > static_cast<std::uint8_t>(Command::Skip))
            continue; // a command of a later protocol version
        TransferMessage("Handshake failed: the remote sent command %d out of turn",
                        static_cast<int>(frame.command));
        link_.Queue(Command::Err, "Unexpected command");
        (void)link_.FlushAll(Clock::now() + kLastWords);
        return HandshakeOutcome::Failed;
    }
}

void Session::TakeNul(std::string_view text, RemoteSystem& remote)
{
    if (Debug())
        TransferMessage("binkp: remote says \"%s\"", Printable(text).c_str());
    auto value = [&](std::string_view key, std::string& field) {
        if (!text.starts_with(key))
            return false;
        field = Printable(text.substr(key.size()));
        return true;
    };
    if (value("SYS ", remote.system) || value("ZYZ ", remote.sysop) ||
        value("LOC ", remote.location) || value("NDL ", remote.nodeInfo) ||
        value("PHN ", remote.phone) || value("TIME ", remote.time))
        return;
    if (value("VER ", remote.version)) {
        remoteSpeaks11_ = remote.version.find("binkp/1.1") != std::string::npos;
        return;
    }
    if (std::optional challenge = FindCramMd5Challenge(text))
        challenge_ = std::move(challenge);
}

bool Session::CheckAddresses(std::string_view text, RemoteSystem& remote)
{
    const std::string presented = Printable(text);
    remote.addresses.clear();
    bool calledIsThere = false;
    while (!text.empty()) {
        std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        std::string_view address = text.substr(0, text.find(' '));
        text.remove_prefix(address.size());
        remote.addresses.emplace_back(address);
        std::optional<NetAddress> parsed = PresentedAddress(address);
        if (parsed && SameNetAddress(*parsed, called_))
            calledIsThere = true;
    }
    if (calledIsThere)
        return true;
    TransferMessage("The remote presented %s, not the called system %s",
                    remote.addresses.empty() ? "no address" : presented.c_str(),
                    FormatNetAddress(called_).c_str());
    return false;
}

void Session::SendPassword()
{
    if (local_.password.empty()) {
        link_.Queue(Command::Pwd, "-");
        return;
    }
    if (challenge_) {
        link_.Queue(Command::Pwd, CramMd5Answer(local_.password, *challenge_));
        return;
    }
    TransferMessage("The remote offers no CRAM-MD5, the password goes in clear");
    link_.Queue(Command::Pwd, local_.password);
}

// ---- Exchange

ExchangeOutcome Session::Exchange(RecordList<SendListEntry>& sendList,
                                  const std::string& dirIncoming)
{
    sendList_ = &sendList;
    dirIncoming_ = dirIncoming;
    link_.MarkMovement();
    bool closed = false;
    for (;;) {
        Frame frame;
        FrameStatus status = FrameStatus::NeedMore;
        while ((status = link_.Next(frame)) == FrameStatus::Complete) {
            if (!Handle(frame)) {
                link_.Queue(Command::Err, failure_);
                (void)link_.FlushAll(Clock::now() + kLastWords);
                return Cut();
            }
        }
        if (status == FrameStatus::Malformed) {
            TransferMessage("The remote sent a malformed frame, session ended");
            link_.Queue(Command::Err, "Malformed frame");
            (void)link_.FlushAll(Clock::now() + kLastWords);
            return Cut();
        }
        if (!failure_.empty())
            return Cut(); // a file of ours could not be read
        ConfirmWholeFiles();
        FillOutput();
        if (over_) {
            (void)link_.FlushAll(Clock::now() + kLastWords);
            return Settled();
        }
        if (closed) {
            bool settled = !sending_ && awaitingGot_.empty() && resend_.empty() && !receiving_ &&
                           ourEobs_ > 0 && remoteEobs_ > 0;
            if (settled)
                return Settled();
            TransferMessage("The remote closed the connection");
            return Cut();
        }
        if (abort_.load()) {
            (void)Cut(); // keeps what arrived
            return ExchangeOutcome::Aborted;
        }
        if (Clock::now() - link_.LastMovement() >= limits_.silence) {
            TransferMessage("The remote has been silent too long, session ended");
            return Cut();
        }
        if (!link_.PollOnce(link_.LastMovement() + limits_.silence, closed)) {
            TransferMessage("Connection lost: %s", link_.Failure().c_str());
            return Cut();
        }
    }
}

bool Session::Handle(const Frame& frame)
{
    if (!frame.isCommand)
        return TakeData(frame.data);
    const std::string_view text = ArgumentText(frame);
    switch (static_cast<Command>(frame.command)) {
    case Command::Nul:
        if (Debug())
            TransferMessage("binkp: remote says \"%s\"", Printable(text).c_str());
        return true;
    case Command::Adr:
    case Command::Pwd:
    case Command::Ok: return true;
    case Command::File: return TakeOffer(text);
    case Command::Eob:
        ++remoteEobs_;
        remoteSentInBatch_.resize(static_cast<std::size_t>(remoteEobs_) + 1, false);
        return true;
    case Command::Got: TakeGot(text); return true;
    case Command::Skip: TakeSkip(text); return true;
    case Command::Get: TakeGet(text); return true;
    case Command::Err:
    case Command::Bsy:
        LogRefusal(frame);
        failure_ = "Session ended";
        return false;
    }
    return true; // a command of a later protocol version
}

bool Session::TakeOffer(std::string_view text)
{
    std::optional<FileArgs> args = ParseFileArgs(text, true);
    if (!args) {
        TransferMessage("The remote offered a file with unusable arguments \"%s\", session ended",
                        Printable(text).c_str());
        failure_ = "Bad M_FILE";
        return false;
    }
    remoteSentInBatch_[static_cast<std::size_t>(remoteEobs_)] = true;
    // The answer to our M_GET: the file waits open at the offset we asked for. A remote that
    // cannot go on from there starts the file again.
    if (receiving_ && !receiving_->receiving && SameFile(receiving_->args, *args) &&
        (args->offset == receiving_->position || args->offset == 0)) {
        if (args->offset != receiving_->position && !receiving_->file.Seek(0))
            return RefuseFile("Unable to write " + receiving_->name);
        receiving_->position = args->offset;
        receiving_->args.offset = args->offset;
        BeginReceiving();
        return true;
    }
    StopReceiving();
    // One of that name received just before must be in its place for the rules to see it.
    if (std::any_of(whole_.begin(), whole_.end(),
                    [&](const InFile& done) { return done.args.name == args->name; }))
        ConfirmWholeFiles();
    InFile in;
    in.args = *args;
    const std::string plain = UnescapeFileName(args->name);
    switch (in.file.Open(dirIncoming_, plain, args->size, args->time)) {
    case InboundDecision::Receive: break;
    case InboundDecision::AlreadyHere:
        link_.Queue(Command::Got, FormatFileArgs(*args, false));
        return true;
    case InboundDecision::Refused: // an unusable name: the remote keeps the file
        link_.Queue(Command::Skip, FormatFileArgs(*args, false));
        return true;
    case InboundDecision::CannotStore: LeaveWithRemote(*args); return true;
    }
    in.name = SafeInboundName(plain).value_or(plain);
    in.position = in.file.Offset();
    if (!FitsOnDisk(dirIncoming_, args->size - in.position)) {
        TransferMessage("No room for %s, %lld bytes, file skipped", in.name.c_str(),
                        static_cast<long long>(args->size));
        in.file.Keep();
        LeaveWithRemote(*args);
        return true;
    }
    receiving_ = std::move(in);
    if (args->offset == receiving_->position) {
        BeginReceiving();
        return true;
    }
    // The remote waits for our word, or starts elsewhere than we stopped: ask for the rest.
    FileArgs get = *args;
    get.offset = receiving_->position;
    link_.Queue(Command::Get, FormatFileArgs(get, true));
    return true;
}

// M_SKIP: the remote keeps the file for a later call, and this one did not receive everything.
void Session::LeaveWithRemote(const FileArgs& args)
{
    link_.Queue(Command::Skip, FormatFileArgs(args, false));
    leftWithRemote_ = true;
}

bool Session::RefuseFile(const std::string& why)
{
    TransferMessage("%s, session ended", why.c_str());
    failure_ = "Cannot store the file";
    return false;
}

void Session::BeginReceiving()
{
    InFile& in = *receiving_;
    in.receiving = true;
    in.start = Clock::now();
    if (in.position != 0)
        TransferMessage("Receiving %s, %lld bytes, starting at %lld", in.name.c_str(),
                        static_cast<long long>(in.args.size), static_cast<long long>(in.position));
    else
        TransferMessage("Receiving %s, %lld bytes", in.name.c_str(),
                        static_cast<long long>(in.args.size));
    StartStatus(in.name, in.args.size, in.args.time);
    if (in.position == in.args.size)
        FinishReceived();
}

bool Session::TakeData(std::span<const std::uint8_t> data)
{
    if (!receiving_ || !receiving_->receiving)
        return true; // frames that crossed our M_GET or M_SKIP
    InFile& in = *receiving_;
    if (static_cast<std::int64_t>(data.size()) > in.args.size - in.position) {
        TransferMessage("The remote sent more of %s than its size of %lld bytes, session ended",
                        in.name.c_str(), static_cast<long long>(in.args.size));
        failure_ = "More data than the file's size";
        return false;
    }
    if (!in.file.Write(data))
        return RefuseFile("Unable to write " + in.name);
    in.position += static_cast<std::int64_t>(data.size());
    if (!statusShowsSending_)
        ShowProgress(in.position, false);
    if (in.position == in.args.size)
        FinishReceived();
    return true;
}

// The file waits for the next ConfirmWholeFiles.
void Session::FinishReceived()
{
    InFile& in = *receiving_;
    in.cps = Cps(in.args.size - in.args.offset, in.start);
    if (!statusShowsSending_)
        ShowProgress(in.args.size, true);
    whole_.push_back(std::move(in));
    receiving_.reset();
}

// The files received whole since the last wait reach the disk together, one flush of the file
// system for all, before the remote hears that we hold them.
void Session::ConfirmWholeFiles()
{
    if (whole_.empty())
        return;
    std::vector<InboundFile*> files;
    for (InFile& in : whole_)
        files.push_back(&in.file);
    const std::vector<bool> stored = CompleteTogether(files);
    for (std::size_t i = 0; i < whole_.size(); ++i) {
        const InFile& in = whole_[i];
        if (!stored[i]) {
            LeaveWithRemote(in.args);
            continue;
        }
        TransferMessage("Received %s, %lld bytes, %lld cps", in.file.FinalPath().c_str(),
                        static_cast<long long>(in.args.size), in.cps);
        link_.Queue(Command::Got, FormatFileArgs(in.args, false));
    }
    whole_.clear();
}

void Session::StopReceiving()
{
    if (!receiving_)
        return;
    receiving_->file.Keep();
    if (receiving_->receiving)
        TransferMessage("Failed to receive %s, received %lld bytes, kept for the next call",
                        receiving_->name.c_str(), static_cast<long long>(receiving_->position));
    receiving_.reset();
}

// Takes the file of ours these arguments name out of the transfer: the one being sent or one
// awaiting its M_GOT.
std::optional<Session::OutFile> Session::TakeOutFile(const FileArgs& args)
{
    std::optional<OutFile> file;
    if (sending_ && SameFile(sending_->args, args)) {
        file = std::move(sending_);
        sending_.reset();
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

void Session::TakeGot(std::string_view text)
{
    std::optional<FileArgs> args = ParseFileArgs(text, false);
    std::optional<OutFile> file = args ? TakeOutFile(*args) : std::nullopt;
    if (!file)
        return;
    TransferMessage("Sent %s, %lld bytes, %lld cps", file->path.c_str(),
                    static_cast<long long>(file->args.size),
                    Cps(file->position - file->args.offset, file->start));
    // M_GOT names the file as we offered it: the remote holds all of it.
    if (file->entry != nullptr)
        MarkSentWhenWhole(*file->entry, file->offered, file->args.size);
}

// The remote will take the file in a later call.
void Session::TakeSkip(std::string_view text)
{
    std::optional<FileArgs> args = ParseFileArgs(text, false);
    if (std::optional<OutFile> file = args ? TakeOutFile(*args) : std::nullopt)
        TransferMessage("%s skipped by the remote", file->path.c_str());
}

// The remote holds part of one of our files, or waits for it in non-reliable mode: send it again
// from where it asks.
void Session::TakeGet(std::string_view text)
{
    std::optional<FileArgs> args = ParseFileArgs(text, true);
    if (!args || args->offset < 0)
        return;
    std::optional<OutFile> file = TakeOutFile(*args);
    if (!file)
        return;
    file->args.offset = args->offset;
    file->position = args->offset;
    resend_.push_front(std::move(*file));
}

bool Session::StartNextFile()
{
    if (ourEobs_ > batch_)
        return false; // this batch is closed for us
    if (!resend_.empty()) {
        sending_ = std::move(resend_.front());
        resend_.pop_front();
        if (sending_->args.offset != 0)
            TransferMessage("Sending %s from %lld", sending_->path.c_str(),
                            static_cast<long long>(sending_->args.offset));
        link_.Queue(Command::File, FormatFileArgs(sending_->args, true));
        return true;
    }
    for (SendListEntry& entry : *sendList_) {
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
        TransferMessage("Sending %s", path.c_str());
        StartStatus(path, file.args.size, file.args.time);
        statusShowsSending_ = true;
        link_.Queue(Command::File, FormatFileArgs(file.args, true));
        weSentInBatch_ = true;
        sending_ = std::move(file);
        return true;
    }
    return false;
}

void Session::QueueFileData()
{
    while (link_.Pending() < kOutputTarget) {
        if (!sending_ && !StartNextFile())
            break;
        OutFile& file = *sending_;
        const std::int64_t left = file.args.size - file.position;
        if (left <= 0) {
            if (file.args.size == 0)
                link_.QueueEmptyData();
            if (statusShowsSending_)
                ShowProgress(file.position, true);
            awaitingGot_.push_back(std::move(file));
            sending_.reset();
            continue;
        }
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(kMaxFrameData)));
        const long got = link_.QueueFileData(file.fd.Get(), file.position, chunk);
        if (got <= 0) { // the file shrank or cannot be read: its announced size cannot be kept
            TransferMessage("Unable to read %s, session ended", file.path.c_str());
            failure_ = "Read error";
            return;
        }
        file.position += got;
        if (statusShowsSending_)
            ShowProgress(file.position, false);
    }
}

// Our M_EOB once nothing of ours is left in this batch; true when both sides' M_EOB ended the
// batch and another one begins.
bool Session::EndBatch()
{
    if (ourEobs_ == batch_ && !sending_ && resend_.empty() && awaitingGot_.empty()) {
        link_.Queue(Command::Eob, "");
        ++ourEobs_;
    }
    if (ourEobs_ <= batch_ || remoteEobs_ <= batch_ || receiving_)
        return false;
    const bool empty = !weSentInBatch_ && !remoteSentInBatch_[static_cast<std::size_t>(batch_)];
    ++batch_;
    weSentInBatch_ = false;
    if (remoteSentInBatch_.size() <= static_cast<std::size_t>(batch_))
        remoteSentInBatch_.resize(static_cast<std::size_t>(batch_) + 1, false);
    // A binkp/1.0 remote closes after the first batch.
    over_ = empty || !remoteSpeaks11_;
    return !over_;
}

void Session::FillOutput()
{
    do
        QueueFileData();
    while (EndBatch());
}

ExchangeOutcome Session::Settled() const
{
    return leftWithRemote_ ? ExchangeOutcome::ReceiveFailed : ExchangeOutcome::Success;
}

ExchangeOutcome Session::Cut()
{
    ConfirmWholeFiles(); // whole files are kept, though the remote may not hear of them
    StopReceiving();
    bool unsent = sending_ || !awaitingGot_.empty() || !resend_.empty();
    for (const SendListEntry& entry : *sendList_)
        unsent = unsent || entry.offered == 0;
    if (sending_)
        TransferMessage("Failed to send %s, sent %lld bytes", sending_->path.c_str(),
                        static_cast<long long>(sending_->position));
    return unsent ? ExchangeOutcome::SendFailed : ExchangeOutcome::ReceiveFailed;
}

void Session::StartStatus(const std::string& name, std::int64_t size, std::int64_t time)
{
    statusShowsSending_ = false;
    lastProgress_ = Clock::now();
    UpdateTransferStatus([&](TransferStatus& status) {
        SetField(status.currentFile, name);
        status.currentSize = static_cast<std::uint32_t>(size);
        status.bytesDone = 0;
        status.currentFileTime = static_cast<std::int32_t>(time);
    });
    Windows().Send(Window::StatusPage, WMP_STATUS_NEWFILE);
}

void Session::ShowProgress(std::int64_t done, bool force)
{
    const Clock::time_point now = Clock::now();
    if (!force && now - lastProgress_ < kProgressEvery)
        return;
    lastProgress_ = now;
    UpdateTransferStatus(
        [&](TransferStatus& status) { status.bytesDone = static_cast<std::uint32_t>(done); });
    Windows().Send(Window::StatusPage, WMP_STATUS_PROGRESS);
}

} // namespace binkp
