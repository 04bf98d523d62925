#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

// The status page's rate window: the last 32 samples of bytes done and the time of day each was
// taken, oldest first.
class TransferRate {
public:
    static constexpr std::size_t kSamples = 32;

    struct Estimate {
        std::uint32_t rate = 0;                   // bytes per second
        std::optional<std::uint32_t> secondsLeft; // none when the rate is 0
    };

    // A new file begins: every sample becomes 0 bytes at now.
    void Reset(const TimeOfDay& now);
    // Adds a sample; gives an estimate unless the oldest and newest sample share their hundredth.
    [[nodiscard]] std::optional<Estimate> Add(std::uint32_t bytesDone, const TimeOfDay& now,
                                              std::uint32_t currentSize);

private:
    struct Sample {
        std::uint32_t bytes = 0;
        std::uint32_t hundredths = 0; // since midnight
    };
    std::array<Sample, kSamples> samples_{};
};

// "%ld:%02ld" of minutes and seconds.
[[nodiscard]] std::string FormatEta(std::uint32_t secondsLeft);
// The gauge step of 0 to 100 for bytesDone of currentSize.
[[nodiscard]] int GaugeStep(std::uint32_t bytesDone, std::uint32_t currentSize);
