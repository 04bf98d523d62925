#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/transfer_status.h"
#include "platform/clock.h"

// The rate window of a transfer: the last 32 samples of the bytes this call moved of the file and
// the time of day each was taken, oldest first. A resumed file's earlier part never counts.
class TransferRate {
public:
    static constexpr std::size_t kSamples = 32;

    struct Estimate {
        std::uint32_t rate = 0;                   // bytes per second over the window
        std::optional<std::uint32_t> secondsLeft; // the rest at that rate; none when it is 0
    };

    // A new file begins: every sample becomes 0 bytes at now.
    void Reset(const TimeOfDay& now);
    // Adds a sample of status (its bytesDone less its startOffset); gives an estimate unless the
    // oldest and newest sample share their hundredth.
    [[nodiscard]] std::optional<Estimate> Add(const TransferStatus& status, const TimeOfDay& now);

private:
    struct Sample {
        std::uint32_t bytes = 0;
        std::uint32_t hundredths = 0; // since midnight
    };
    std::array<Sample, kSamples> samples_{};
};

// "%ld:%02ld" of minutes and seconds.
[[nodiscard]] std::string FormatEta(std::uint32_t secondsLeft);
// A rate with its unit and three significant digits: "950 B/s", "12.3 kB/s", "1.25 MB/s".
[[nodiscard]] std::string FormatRate(std::uint32_t bytesPerSecond);
// The gauge step of 0 to 100 for bytesDone of currentSize.
[[nodiscard]] int GaugeStep(std::uint32_t bytesDone, std::uint32_t currentSize);
