#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address/net_address.h"
#include "core/configuration.h"
#include "core/record_list.h"
#include "core/send_list.h"
#include "platform/unique_fd.h"
#include "session/binkp/binkp_options.h"
#include "session/binkp/channel.h"
#include "session/binkp/frame.h"
#include "session/binkp/incoming_files.h"
#include "session/binkp/link.h"
#include "session/binkp/outgoing_files.h"
#include "session/binkp/transfer_progress.h"

namespace binkp {

// What we tell the remote about ourselves.
struct LocalSystem {
    std::vector<std::string> addresses; // our point addresses, the first one for this boss
    std::string system, sysop, location, phone;
    std::string password;          // empty: none
    bool partialFilesWait = false; // files begun in an earlier call wait to be resumed
    BossAuthentication authentication = BossAuthentication::CramWhenOffered;
};

// What the remote told about itself.
struct RemoteSystem {
    std::vector<std::string> addresses; // as presented: "2:280/1@fidonet"
    std::string system, sysop, location, nodeInfo, phone, time, version;
};

enum class HandshakeOutcome { Success, Failed, PasswordRefused, WrongSystem, Aborted };
enum class ExchangeOutcome { Success, SendFailed, ReceiveFailed, Aborted };

// The calling side of one binkp/1.1 session on a connected channel. Poll thread; every log line
// goes through the transfer messages, as in a modem call.
class Session {
public:
    Session(std::unique_ptr<Channel> channel, const LocalSystem& local, const NetAddress& called,
            const SessionLimits& limits, const std::atomic<bool>& abortFlag, bool debug);
    // On a connected socket.
    Session(UniqueFd socket, const LocalSystem& local, const NetAddress& called,
            const SessionLimits& limits, const std::atomic<bool>& abortFlag, bool debug)
        : Session(std::make_unique<SocketChannel>(std::move(socket)), local, called, limits,
                  abortFlag, debug)
    {
    }

    // Our greeting, the remote's, the password and the remote's M_OK. On failure the log has said
    // why, quoting the remote when it sent M_ERR or M_BSY. An M_ERR in answer to our password
    // refuses it.
    [[nodiscard]] HandshakeOutcome Handshake(RemoteSystem& remote);
    // Sends every file of sendList not yet offered while the remote's files arrive into
    // dirIncoming, batch after batch, until a batch in which nobody sent anything. An entry is
    // marked sent when the remote confirmed it with M_GOT and it has not changed since offered. A
    // file of the remote's that could not
    // be stored stays with it (M_SKIP) and makes the exchange ReceiveFailed.
    [[nodiscard]] ExchangeOutcome Exchange(RecordList<SendListEntry>& sendList,
                                           const std::string& dirIncoming);
    void Close() { link_.Close(); }

private:
    using Clock = std::chrono::steady_clock;

    enum class Phase {
        Greet,        // our M_NULs and M_ADR go out
        AwaitAddress, // the remote's greeting, until its M_ADR
        AwaitOk,      // our password went out: until the remote's M_OK
        Transfer,     // files both ways, batch after batch
        Settle,       // a batch went by empty: our last frames go out
        Cut,          // the session ends before it settled
        Over,
    };

    // Where the batches stand; a batch ends when both sides sent their M_EOB.
    struct Batches {
        int ourEobs = 0;
        int remoteEobs = 0;
        int over = 0; // batches over so far
        bool weSent = false;
        std::vector<bool> remoteSent = {false};
    };

    [[nodiscard]] Phase Step(Phase phase);
    // Handshake
    [[nodiscard]] Phase Greet();
    [[nodiscard]] Phase AwaitAddress();
    [[nodiscard]] Phase AwaitOk();
    [[nodiscard]] bool AwaitHandshakeFrame(Frame& frame);
    [[nodiscard]] Phase EndHandshake(HandshakeOutcome outcome, const char* error = nullptr);
    [[nodiscard]] Phase OutOfTurn(const Frame& frame);
    void TakeNul(std::string_view text);
    [[nodiscard]] bool CheckAddresses(std::string_view text);
    [[nodiscard]] Phase SendPassword();
    // Exchange
    [[nodiscard]] Phase Transfer();
    [[nodiscard]] Phase Settle();
    [[nodiscard]] Phase Cut();
    [[nodiscard]] Phase Refuse(const std::string& error);
    [[nodiscard]] Phase Finish(ExchangeOutcome outcome);
    [[nodiscard]] bool Handle(const Frame& frame);
    [[nodiscard]] bool TakeOffer(std::string_view text);
    [[nodiscard]] bool Answer(IncomingFiles::Answer answer);
    [[nodiscard]] bool Tell(IncomingFiles::Answer answer, const FileArgs& args);
    void ConfirmWholeFiles();
    [[nodiscard]] bool FillOutput();
    void QueueFileData();
    [[nodiscard]] bool StartNextFile();
    enum class BatchEnd { Open, Next, Last };
    [[nodiscard]] BatchEnd EndBatch();
    [[nodiscard]] bool Debug() const { return debug_; }

    FrameLink link_;
    const LocalSystem& local_;
    NetAddress called_;
    SessionLimits limits_;
    const std::atomic<bool>& abort_;
    bool debug_;
    Phase phase_ = Phase::Greet;

    // Handshake
    Clock::time_point handshakeEnd_;
    RemoteSystem* remote_ = nullptr;
    std::optional<std::vector<std::uint8_t>> challenge_;
    bool remoteSpeaks11_ = false;
    HandshakeOutcome handshakeOutcome_ = HandshakeOutcome::Failed;

    // Exchange
    TransferProgress progress_;
    std::optional<OutgoingFiles> outgoing_;
    std::optional<IncomingFiles> incoming_;
    Batches batches_;
    std::string failure_;         // what went wrong with a file of ours
    bool leftWithRemote_ = false; // a file we could not store
    bool closed_ = false;         // by the remote
    ExchangeOutcome exchangeOutcome_ = ExchangeOutcome::Aborted;
};

} // namespace binkp
