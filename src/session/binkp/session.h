#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "address/net_address.h"
#include "core/record_list.h"
#include "core/send_list.h"
#include "platform/file_status.h"
#include "platform/unique_fd.h"
#include "session/binkp/binkp_options.h"
#include "session/binkp/file_args.h"
#include "session/binkp/frame.h"
#include "session/binkp/link.h"
#include "session/inbound_file.h"

namespace binkp {

// What we tell the remote about ourselves.
struct LocalSystem {
    std::vector<std::string> addresses; // our point addresses, the first one for this boss
    std::string system, sysop, location, phone;
    std::string password;          // empty: none
    bool partialFilesWait = false; // files begun in an earlier call wait to be resumed
};

// What the remote told about itself.
struct RemoteSystem {
    std::vector<std::string> addresses; // as presented: "2:280/1@fidonet"
    std::string system, sysop, location, nodeInfo, phone, time, version;
};

enum class HandshakeOutcome { Success, Failed, PasswordRefused, WrongSystem, Aborted };
enum class ExchangeOutcome { Success, SendFailed, ReceiveFailed, Aborted };

// The calling side of one binkp/1.1 session on a connected socket. Poll thread; every log line
// goes through the transfer messages, as in a modem call.
class Session {
public:
    Session(UniqueFd socket, const LocalSystem& local, const NetAddress& called,
            const SessionLimits& limits, const std::atomic<bool>& abortFlag, bool debug);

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

    struct OutFile {
        FileArgs args;
        std::string path;
        SendListEntry* entry = nullptr;
        FileStatus offered; // the file as it was when offered
        UniqueFd fd;
        std::int64_t position = 0;
        Clock::time_point start;
    };
    struct InFile {
        FileArgs args; // as offered, the name escaped
        std::string name;
        InboundFile file;
        std::int64_t position = 0;
        bool receiving = false; // false: awaiting the M_FILE that answers our M_GET
        Clock::time_point start;
        long long cps = 0; // once whole
    };

    // Handshake
    void TakeNul(std::string_view text, RemoteSystem& remote);
    [[nodiscard]] bool CheckAddresses(std::string_view text, RemoteSystem& remote);
    void SendPassword();

    // Exchange
    [[nodiscard]] bool Handle(const Frame& frame);
    [[nodiscard]] bool TakeOffer(std::string_view text);
    void LeaveWithRemote(const FileArgs& args);
    [[nodiscard]] bool RefuseFile(const std::string& why);
    void BeginReceiving();
    [[nodiscard]] bool TakeData(std::span<const std::uint8_t> data);
    [[nodiscard]] std::optional<OutFile> TakeOutFile(const FileArgs& args);
    void TakeGot(std::string_view text);
    void TakeSkip(std::string_view text);
    void TakeGet(std::string_view text);
    void FillOutput();
    void QueueFileData();
    [[nodiscard]] bool EndBatch();
    [[nodiscard]] bool StartNextFile();
    void FinishReceived();
    void ConfirmWholeFiles();
    void StopReceiving();
    [[nodiscard]] ExchangeOutcome Settled() const;
    [[nodiscard]] ExchangeOutcome Cut();
    void ShowProgress(std::int64_t done, bool force);
    void StartStatus(const std::string& name, std::int64_t size, std::int64_t time);
    [[nodiscard]] bool Debug() const { return debug_; }

    FrameLink link_;
    const LocalSystem& local_;
    NetAddress called_;
    SessionLimits limits_;
    const std::atomic<bool>& abort_;
    bool debug_;
    std::optional<std::vector<std::uint8_t>> challenge_;
    bool remoteSpeaks11_ = false;

    RecordList<SendListEntry>* sendList_ = nullptr;
    std::string dirIncoming_;
    std::optional<OutFile> sending_;
    std::vector<OutFile> awaitingGot_;
    std::deque<OutFile> resend_;
    std::optional<InFile> receiving_;
    std::vector<InFile> whole_; // received, not yet on disk nor confirmed
    std::string failure_;
    int ourEobs_ = 0;
    int remoteEobs_ = 0;
    int batch_ = 0; // batches over so far
    bool weSentInBatch_ = false;
    std::vector<bool> remoteSentInBatch_ = {false};
    bool over_ = false;
    bool leftWithRemote_ = false; // a file we could not store
    Clock::time_point lastProgress_;
    bool statusShowsSending_ = false; // which direction the status page follows
};

} // namespace binkp
