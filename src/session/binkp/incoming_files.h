#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "session/binkp/file_args.h"
#include "session/binkp/transfer_progress.h"
#include "session/inbound_file.h"

namespace binkp {

// The remote's file in a session, from its M_FILE to its place in the inbound directory. The
// protocol decides what goes on the wire; this class applies the inbound rules, writes and logs.
class IncomingFiles {
public:
    // What the remote is told, about the file Reply() names.
    enum class Answer {
        None,   // its data follows, or more of it
        Get,    // ask for it from Reply().offset with M_GET
        Got,    // it is here, whole: M_GOT
        Skip,   // an unusable name: M_SKIP, the remote keeps it
        Leave,  // cannot be stored now: M_SKIP, and the call did not receive everything
        Failed, // cannot be written: the session ends (see Failure())
    };

    IncomingFiles(std::string dirIncoming, TransferProgress& progress)
        : dirIncoming_(std::move(dirIncoming))
        , progress_(progress)
    {
    }

    // The remote offers a file. An offer answering our M_GET goes on with the file opened for
    // it; any other ends the file in progress, kept for the next call.
    [[nodiscard]] Answer Offer(const FileArgs& args);
    // Data of the file being received; data with none being received (it crossed our M_GET or
    // M_SKIP) is ignored.
    [[nodiscard]] Answer TakeData(std::span<const std::uint8_t> data);
    [[nodiscard]] const FileArgs& Reply() const { return reply_; }
    // The files received whole since the last call reach the disk together, one flush of the
    // file system for all, before the remote hears that we hold them: Got for each one stored,
    // Leave for one that could not be.
    [[nodiscard]] std::vector<std::pair<Answer, FileArgs>> ConfirmWhole();
    // A file of that name waits for ConfirmWhole; it must be in its place before another of that
    // name is looked at.
    [[nodiscard]] bool Waits(const std::string& escapedName) const;
    // Ends the file in progress, its part kept for the next call.
    void Stop();
    // A file is offered and not yet confirmed.
    [[nodiscard]] bool Busy() const { return file_.has_value() || !whole_.empty(); }
    // Why the last Failed answer was given, for the remote.
    [[nodiscard]] const std::string& Failure() const { return failure_; }

private:
    using Clock = std::chrono::steady_clock;

    struct InFile {
        FileArgs args; // as offered, the name escaped
        std::string name;
        InboundFile file;
        std::int64_t position = 0;
        bool receiving = false; // false: awaiting the M_FILE that answers our M_GET
        Clock::time_point start;
        long long cps = 0; // once whole
    };

    [[nodiscard]] Answer Open(const FileArgs& args);
    [[nodiscard]] Answer Begin();
    [[nodiscard]] Answer Finish();
    [[nodiscard]] Answer Fail(const char* failure);
    [[nodiscard]] Answer Answering(Answer answer, const FileArgs& args);

    std::string dirIncoming_;
    TransferProgress& progress_;
    std::optional<InFile> file_;
    std::vector<InFile> whole_; // received, not yet on disk nor confirmed
    FileArgs reply_;
    std::string failure_;
};

} // namespace binkp
