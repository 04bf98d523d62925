#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/record_list.h"
#include "core/send_list.h"
#include "platform/file_status.h"
#include "platform/unique_fd.h"
#include "session/binkp/file_args.h"
#include "session/binkp/transfer_progress.h"

namespace binkp {

// Our files in a session: the entries of the send list not yet offered, the one going out, those
// awaiting the remote's M_GOT and those it asked for again. The protocol decides what goes on the
// wire; this class opens the files, logs them and marks them sent.
class OutgoingFiles {
public:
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
    struct Offer {
        FileArgs args; // for M_FILE
        bool fresh;    // false: one the remote asked for again
    };

    OutgoingFiles(RecordList<SendListEntry>& sendList, TransferProgress& progress)
        : sendList_(sendList)
        , progress_(progress)
    {
    }

    // Makes the next file the current one: a file the remote asked for again, else the next entry
    // not yet offered that can be opened. None when nothing is left.
    [[nodiscard]] std::optional<Offer> StartNext();
    // The file going out, null when none.
    [[nodiscard]] OutFile* Current() { return current_ ? &*current_ : nullptr; }
    // count more bytes of the current file went out.
    void Advance(std::int64_t count);
    // The current file went out to its end: it awaits the remote's M_GOT.
    void FinishCurrent();

    // M_GOT: the remote holds the whole file.
    void Confirmed(const FileArgs& args);
    // M_SKIP: the remote will take it in a later call.
    void Skipped(const FileArgs& args);
    // M_GET: the remote wants it again from args.offset.
    void AskedAgain(const FileArgs& args);

    // Nothing going out, awaiting M_GOT or asked for again.
    [[nodiscard]] bool Idle() const { return !current_ && awaitingGot_.empty() && resend_.empty(); }
    // Whether a file of ours is left unsettled when the session is cut; logs the one cut off.
    [[nodiscard]] bool CutOff() const;

private:
    [[nodiscard]] std::optional<OutFile> Take(const FileArgs& args);
    [[nodiscard]] std::optional<OutFile> OpenNextEntry();

    RecordList<SendListEntry>& sendList_;
    TransferProgress& progress_;
    std::optional<OutFile> current_;
    std::vector<OutFile> awaitingGot_;
    std::deque<OutFile> resend_;
};

} // namespace binkp
