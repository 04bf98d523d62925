#include "session/binkp/session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "address/net_address.h"
#include "core/program_version.h"
#include "platform/clock.h"
#include "session/binkp/cram_md5.h"
#include "session/printable_text.h"
#include "session/transfer_message.h"

namespace binkp {

namespace {

using namespace std::chrono_literals;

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

} // namespace

Session::Session(std::unique_ptr<Channel> channel, const LocalSystem& local,
                 const NetAddress& called, const SessionLimits& limits,
                 const std::atomic<bool>& abortFlag, bool debug)
    : link_(std::move(channel), debug)
    , local_(local)
    , called_(called)
    , limits_(limits)
    , abort_(abortFlag)
    , debug_(debug)
{
}

HandshakeOutcome Session::Handshake(RemoteSystem& remote)
{
    remote_ = &remote;
    handshakeEnd_ = Clock::now() + limits_.authorisation;
    link_.MarkMovement();
    phase_ = Phase::Greet;
    while (phase_ != Phase::Transfer && phase_ != Phase::Over)
        phase_ = Step(phase_);
    remote_ = nullptr;
    return handshakeOutcome_;
}

ExchangeOutcome Session::Exchange(RecordList<SendListEntry>& sendList,
                                  const std::string& dirIncoming)
{
    outgoing_.emplace(sendList, progress_);
    incoming_.emplace(dirIncoming, progress_);
    link_.MarkMovement();
    while (phase_ != Phase::Over)
        phase_ = Step(phase_);
    return exchangeOutcome_;
}

Session::Phase Session::Step(Phase phase)
{
    switch (phase) {
    case Phase::Greet: return Greet();
    case Phase::AwaitAddress: return AwaitAddress();
    case Phase::AwaitOk: return AwaitOk();
    case Phase::Transfer: return Transfer();
    case Phase::Settle: return Settle();
    case Phase::Cut: return Cut();
    case Phase::Over: break;
    }
    return Phase::Over;
}

// ---- Handshake

Session::Phase Session::Greet()
{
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
    return Phase::AwaitAddress;
}

Session::Phase Session::AwaitAddress()
{
    Frame frame;
    if (!AwaitHandshakeFrame(frame))
        return Phase::Over;
    if (!frame.isCommand)
        return Phase::AwaitAddress; // data before the session has begun carries nothing for us
    switch (static_cast<Command>(frame.command)) {
    case Command::Nul: TakeNul(ArgumentText(frame)); return Phase::AwaitAddress;
    case Command::Adr:
        if (!CheckAddresses(ArgumentText(frame)))
            return EndHandshake(HandshakeOutcome::WrongSystem, "Wrong address");
        return SendPassword();
    case Command::Err:
    case Command::Bsy: LogRefusal(frame); return EndHandshake(HandshakeOutcome::Failed);
    default: return OutOfTurn(frame);
    }
}

Session::Phase Session::AwaitOk()
{
    Frame frame;
    if (!AwaitHandshakeFrame(frame))
        return Phase::Over;
    if (!frame.isCommand)
        return Phase::AwaitOk;
    const std::string_view text = ArgumentText(frame);
    switch (static_cast<Command>(frame.command)) {
    case Command::Nul: TakeNul(text); return Phase::AwaitOk;
    case Command::Adr: return Phase::AwaitOk;
    case Command::Ok:
        if (!local_.password.empty() && text != "secure")
            TransferMessage("The remote did not accept a protected session (%s)",
                            Printable(text).c_str());
        handshakeOutcome_ = HandshakeOutcome::Success;
        return Phase::Transfer;
    case Command::Err: LogRefusal(frame); return EndHandshake(HandshakeOutcome::PasswordRefused);
    case Command::Bsy: LogRefusal(frame); return EndHandshake(HandshakeOutcome::Failed);
    default: return OutOfTurn(frame);
    }
}

// The next frame of the handshake; false, with the outcome set and the log saying why, when
// none came.
bool Session::AwaitHandshakeFrame(Frame& frame)
{
    const char* why = nullptr;
    switch (link_.AwaitFrame(frame, handshakeEnd_, limits_.silence, abort_)) {
    case FrameLink::Wait::Frame: return true;
    case FrameLink::Wait::Closed:
        why = "The remote closed the connection during the handshake";
        break;
    case FrameLink::Wait::Failed:
        TransferMessage("Handshake failed: %s", link_.Failure().c_str());
        break;
    case FrameLink::Wait::TimedOut: why = "No answer from the remote, handshake given up"; break;
    case FrameLink::Wait::Aborted: handshakeOutcome_ = HandshakeOutcome::Aborted; return false;
    }
    if (why != nullptr)
        TransferMessage("%s", why);
    handshakeOutcome_ = HandshakeOutcome::Failed;
    return false;
}

// Ends the handshake, telling the remote why with M_ERR when error is given.
Session::Phase Session::EndHandshake(HandshakeOutcome outcome, const char* error)
{
    if (error != nullptr) {
        link_.Queue(Command::Err, error);
        (void)link_.FlushAll(Clock::now() + kLastWords);
    }
    handshakeOutcome_ = outcome;
    return Phase::Over;
}

Session::Phase Session::OutOfTurn(const Frame& frame)
{
    if (frame.command > static_cast<std::uint8_t>(Command::Skip))
        return phase_; // a command of a later protocol version
    TransferMessage("Handshake failed: the remote sent command %d out of turn",
                    static_cast<int>(frame.command));
    return EndHandshake(HandshakeOutcome::Failed, "Unexpected command");
}

void Session::TakeNul(std::string_view text)
{
    if (Debug())
        TransferMessage("binkp: remote says \"%s\"", Printable(text).c_str());
    RemoteSystem& remote = *remote_;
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

bool Session::CheckAddresses(std::string_view text)
{
    RemoteSystem& remote = *remote_;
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

Session::Phase Session::SendPassword()
{
    if (local_.password.empty()) {
        link_.Queue(Command::Pwd, "-");
        return Phase::AwaitOk;
    }
    const BossAuthentication way = local_.authentication;
    if (challenge_ && way != BossAuthentication::PlainOnly) {
        link_.Queue(Command::Pwd, CramMd5Answer(local_.password, *challenge_));
        return Phase::AwaitOk;
    }
    if (way == BossAuthentication::CramRequired) {
        TransferMessage("The remote offers no CRAM-MD5, which the Boss page requires: the "
                        "password is not sent, session ended");
        return EndHandshake(HandshakeOutcome::Failed, "CRAM-MD5 required");
    }
    TransferMessage(challenge_ ? "The password goes in clear, as the Boss page asks"
                               : "The remote offers no CRAM-MD5, the password goes in clear");
    link_.Queue(Command::Pwd, local_.password);
    return Phase::AwaitOk;
}

// ---- Exchange

// One round: the frames that came, then our output, then one wait for the socket.
Session::Phase Session::Transfer()
{
    Frame frame;
    FrameStatus status = FrameStatus::NeedMore;
    while ((status = link_.Next(frame)) == FrameStatus::Complete) {
        if (!Handle(frame))
            return Refuse(failure_);
    }
    if (status == FrameStatus::Malformed) {
        TransferMessage("The remote sent a malformed frame, session ended");
        return Refuse("Malformed frame");
    }
    if (!failure_.empty())
        return Phase::Cut; // a file of ours could not be read
    ConfirmWholeFiles();
    if (FillOutput())
        return Phase::Settle;
    if (closed_) {
        const bool settled = outgoing_->Idle() && !incoming_->Busy() && batches_.ourEobs > 0 &&
                             batches_.remoteEobs > 0;
        if (settled)
            return Finish(leftWithRemote_ ? ExchangeOutcome::ReceiveFailed
                                          : ExchangeOutcome::Success);
        TransferMessage("The remote closed the connection");
        return Phase::Cut;
    }
    if (abort_.load())
        return Phase::Cut; // keeps what arrived
    if (Clock::now() - link_.LastMovement() >= limits_.silence) {
        TransferMessage("The remote has been silent too long, session ended");
        return Phase::Cut;
    }
    if (!link_.PollOnce(link_.LastMovement() + limits_.silence, closed_)) {
        TransferMessage("Connection lost: %s", link_.Failure().c_str());
        return Phase::Cut;
    }
    return Phase::Transfer;
}

Session::Phase Session::Settle()
{
    (void)link_.FlushAll(Clock::now() + kLastWords);
    return Finish(leftWithRemote_ ? ExchangeOutcome::ReceiveFailed : ExchangeOutcome::Success);
}

Session::Phase Session::Cut()
{
    ConfirmWholeFiles(); // whole files are kept, though the remote may not hear of them
    incoming_->Stop();
    const bool unsent = outgoing_->CutOff();
    if (abort_.load())
        return Finish(ExchangeOutcome::Aborted);
    return Finish(unsent ? ExchangeOutcome::SendFailed : ExchangeOutcome::ReceiveFailed);
}

// M_ERR tells the remote why we end the session.
Session::Phase Session::Refuse(const std::string& error)
{
    link_.Queue(Command::Err, error);
    (void)link_.FlushAll(Clock::now() + kLastWords);
    return Phase::Cut;
}

Session::Phase Session::Finish(ExchangeOutcome outcome)
{
    exchangeOutcome_ = outcome;
    return Phase::Over;
}

bool Session::Handle(const Frame& frame)
{
    if (!frame.isCommand)
        return Answer(incoming_->TakeData(frame.data));
    const std::string_view text = ArgumentText(frame);
    std::optional<FileArgs> args;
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
        ++batches_.remoteEobs;
        batches_.remoteSent.resize(static_cast<std::size_t>(batches_.remoteEobs) + 1, false);
        return true;
    case Command::Got:
        if ((args = ParseFileArgs(text, false)))
            outgoing_->Confirmed(*args);
        return true;
    case Command::Skip:
        if ((args = ParseFileArgs(text, false)))
            outgoing_->Skipped(*args);
        return true;
    case Command::Get:
        // The remote holds part of one of our files, or waits for it in non-reliable mode.
        if ((args = ParseFileArgs(text, true)) && args->offset >= 0)
            outgoing_->AskedAgain(*args);
        return true;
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
    batches_.remoteSent[static_cast<std::size_t>(batches_.remoteEobs)] = true;
    // One of that name received just before must be in its place for the inbound rules to see it.
    if (incoming_->Waits(args->name))
        ConfirmWholeFiles();
    return Answer(incoming_->Offer(*args));
}

bool Session::Answer(IncomingFiles::Answer answer) { return Tell(answer, incoming_->Reply()); }

// Tells the remote what became of its file.
bool Session::Tell(IncomingFiles::Answer answer, const FileArgs& args)
{
    switch (answer) {
    case IncomingFiles::Answer::None: return true;
    case IncomingFiles::Answer::Get:
        link_.Queue(Command::Get, FormatFileArgs(args, true));
        return true;
    case IncomingFiles::Answer::Got:
        link_.Queue(Command::Got, FormatFileArgs(args, false));
        return true;
    case IncomingFiles::Answer::Leave: leftWithRemote_ = true; [[fallthrough]];
    case IncomingFiles::Answer::Skip:
        link_.Queue(Command::Skip, FormatFileArgs(args, false));
        return true;
    case IncomingFiles::Answer::Failed: failure_ = incoming_->Failure(); return false;
    }
    return true;
}

void Session::ConfirmWholeFiles()
{
    for (const auto& [answer, args] : incoming_->ConfirmWhole())
        (void)Tell(answer, args);
}

bool Session::StartNextFile()
{
    if (batches_.ourEobs > batches_.over)
        return false; // this batch is closed for us
    std::optional<OutgoingFiles::Offer> offer = outgoing_->StartNext();
    if (!offer)
        return false;
    link_.Queue(Command::File, FormatFileArgs(offer->args, true));
    batches_.weSent = batches_.weSent || offer->fresh;
    return true;
}

void Session::QueueFileData()
{
    while (link_.Pending() < kOutputTarget) {
        if (outgoing_->Current() == nullptr && !StartNextFile())
            break;
        OutgoingFiles::OutFile& file = *outgoing_->Current();
        const std::int64_t left = file.args.size - file.position;
        if (left <= 0) {
            if (file.args.size == 0)
                link_.QueueEmptyData();
            outgoing_->FinishCurrent();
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
        outgoing_->Advance(got);
    }
}

// Our M_EOB once nothing of ours is left in this batch; whether both sides' M_EOB ended the
// batch, and whether another one begins.
Session::BatchEnd Session::EndBatch()
{
    Batches& b = batches_;
    if (b.ourEobs == b.over && outgoing_->Idle()) {
        link_.Queue(Command::Eob, "");
        ++b.ourEobs;
    }
    if (b.ourEobs <= b.over || b.remoteEobs <= b.over || incoming_->Busy())
        return BatchEnd::Open;
    const bool empty = !b.weSent && !b.remoteSent[static_cast<std::size_t>(b.over)];
    ++b.over;
    b.weSent = false;
    if (b.remoteSent.size() <= static_cast<std::size_t>(b.over))
        b.remoteSent.resize(static_cast<std::size_t>(b.over) + 1, false);
    // A binkp/1.0 remote closes after the first batch.
    return empty || !remoteSpeaks11_ ? BatchEnd::Last : BatchEnd::Next;
}

// Our files and M_EOBs as far as the batches allow; true when the session is over.
bool Session::FillOutput()
{
    for (;;) {
        QueueFileData();
        switch (EndBatch()) {
        case BatchEnd::Open: return false;
        case BatchEnd::Next: continue;
        case BatchEnd::Last: return true;
        }
    }
}

} // namespace binkp
