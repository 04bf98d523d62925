#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/background_write_back.h"
#include "platform/file_status.h"
#include "platform/unique_fd.h"

// The name under which a file the remote offers may be stored in dirIncoming: its last component
// (after "/" or "\"), control characters replaced by "_". None for "", "." and "..".
[[nodiscard]] std::optional<std::string> SafeInboundName(std::string_view remoteName);

// The status of the ordinary file at path, none when there is none.
[[nodiscard]] std::optional<FileStatus> FileExists(const std::string& path);

// "year/month/day hour:minute" in local time: existing and offered files are compared by it.
[[nodiscard]] std::string MinuteText(std::time_t time);

// Files being received wait in this hidden directory inside dirIncoming until they are whole, so
// a tosser never takes half a packet; what a broken call left there is resumed by the next one.
inline constexpr const char* kPartialDirectory = ".partial/";

// A partial file left alone this long will not be resumed: its sender renamed or dropped it.
inline constexpr std::time_t kStalePartialAge = 5 * 24 * 60 * 60;

// Whether dirIncoming holds a partial file.
[[nodiscard]] bool HasPartialFiles(const std::string& dirIncoming);

// Removes the partial files of dirIncoming not written to for kStalePartialAge before now,
// logging each; gives how many went.
int RemoveStalePartials(const std::string& dirIncoming, std::time_t now);

enum class InboundDecision {
    Receive,     // write from Offset() on
    AlreadyHere, // the same file (name, size and date) is whole in dirIncoming
    Refused,     // its name is unsafe
    CannotStore, // the file cannot be written: the remote must keep it
};

// One file the remote offers, from the inbound rules to its place in dirIncoming. An existing
// file is never written to: a file of the same name but another date or size is received under
// an alternative name (session/alternative_name.h), one of the same date and size is skipped.
class InboundFile {
public:
    // Applies the rules to the offered file, logging each step, and opens its partial file.
    [[nodiscard]] InboundDecision Open(const std::string& dirIncoming, std::string_view remoteName,
                                       std::int64_t size, std::int64_t fileTime);
    [[nodiscard]] std::int64_t Offset() const { return offset_; }
    // Where the file will be put once whole (another free name if that one is taken by then).
    [[nodiscard]] const std::string& FinalPath() const { return finalPath_; }
    [[nodiscard]] bool IsOpen() const { return fd_.IsValid(); }
    [[nodiscard]] bool Seek(std::int64_t offset);
    // Every few MiB written start on their way to the disk, from a thread of their own, so the
    // flush of Complete() finds little left and the dirty pages stay few.
    [[nodiscard]] bool Write(std::span<const std::uint8_t> data);
    // Starts writing what arrived to the disk without waiting for it.
    void StartWriteBack();
    // Flushes the file to disk, gives it the remote's date and moves it into dirIncoming under a
    // free name. False, with the partial file kept, when any of it failed.
    [[nodiscard]] bool Complete();
    // Closes the partial file and keeps it for the next call.
    void Keep()
    {
        writeBack_.reset();
        fd_.Reset();
    }

private:
    friend std::vector<bool> CompleteTogether(std::span<InboundFile* const> files);
    [[nodiscard]] bool Flush();
    [[nodiscard]] bool Place();
    [[nodiscard]] bool NotStored() const; // says so, false

    UniqueFd fd_;
    std::string directory_;
    std::string name_; // as offered, made safe
    std::string partialPath_;
    std::string finalPath_;
    std::int64_t offset_ = 0;
    std::int64_t fileTime_ = 0;
    std::int64_t written_ = 0;                       // where the next write goes
    std::int64_t writeBackAt_ = 0;                   // what lies before is on its way to the disk
    std::unique_ptr<BackgroundWriteBack> writeBack_; // once the file is large enough to need it
};

// Complete() for files received whole one after the other: all flushed first (the file system
// commits them together), then each moved into dirIncoming, then each directory flushed once.
// Gives whether each file is stored.
[[nodiscard]] std::vector<bool> CompleteTogether(std::span<InboundFile* const> files);
