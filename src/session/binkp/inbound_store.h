#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

// Where a binkp call keeps the files the remote sends. A file is written to a partial place under
// dirIncoming and only moved into dirIncoming itself when complete, so a cut call leaves nothing
// that looks finished and the next call can go on from where it stopped.
class InboundStore {
public:
    enum class Offer {
        Take,   // receive it, from held bytes on
        Have,   // the same file (name, size and time) is already in dirIncoming
        Refuse, // its name cannot be used or the file cannot be kept
    };

    explicit InboundStore(std::string incoming)
        : incoming_(std::move(incoming))
    {
    }

    // Looks at an offered file; held is how much of it a partial file from an earlier call
    // holds (0 for none). name is the made-safe name.
    [[nodiscard]] Offer Look(const std::string& name, std::int64_t size, std::int64_t time,
                             std::int64_t& held) const;
    // Opens the partial file to write from offset on (0 starts it anew).
    [[nodiscard]] bool Open(const std::string& name, std::int64_t size, std::int64_t time,
                            std::int64_t offset);
    [[nodiscard]] bool Write(std::span<const std::uint8_t> data);
    // Moves the complete file into dirIncoming under a free name; gives the path, none on failure
    // (the partial file stays).
    [[nodiscard]] std::optional<std::string> Finish();
    // Keeps what arrived of an unfinished file for the next call.
    void Keep();
    [[nodiscard]] const std::string& Directory() const { return incoming_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    [[nodiscard]] std::string PartialPath(const std::string& name) const;

    std::string incoming_; // ends with "/"
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string name_;
    std::int64_t time_ = 0;
};
