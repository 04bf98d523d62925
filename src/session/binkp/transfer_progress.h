#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace binkp {

// What the status page shows of a session's files: the one begun last, in either direction.
class TransferProgress {
public:
    enum class Direction { Sending, Receiving };

    // startOffset: where a resumed file begins; the rate counts only what moves past it.
    void Start(Direction direction, const std::string& name, std::int64_t size, std::int64_t time,
               std::int64_t startOffset);
    // Shown every so often, or now when force is set; ignored for the direction not shown.
    void Show(Direction direction, std::int64_t done, bool force);

private:
    using Clock = std::chrono::steady_clock;

    Direction shown_ = Direction::Receiving;
    Clock::time_point last_;
};

// Bytes per second since start.
[[nodiscard]] long long Cps(std::int64_t bytes, std::chrono::steady_clock::time_point start);

} // namespace binkp
