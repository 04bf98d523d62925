#include "core/transfer_rate.h"

#include <cstdio>
#include <iterator>
#include <string>

static std::uint32_t HundredthsSinceMidnight(const TimeOfDay& time)
{
    return static_cast<std::uint32_t>(time.hours * 360000 + time.minutes * 6000 +
                                      time.seconds * 100 + time.hundredths);
}

void TransferRate::Reset(const TimeOfDay& now)
{
    samples_.fill(Sample{0, HundredthsSinceMidnight(now)});
}

std::optional<TransferRate::Estimate> TransferRate::Add(const TransferStatus& status,
                                                        const TimeOfDay& now)
{
    const std::uint32_t bytesDone = status.bytesDone;
    const std::uint32_t moved = bytesDone > status.startOffset ? bytesDone - status.startOffset : 0;
    for (std::size_t i = 1; i < kSamples; ++i)
        samples_[i - 1] = samples_[i];
    samples_[kSamples - 1] = Sample{moved, HundredthsSinceMidnight(now)};
    const Sample& oldest = samples_.front();
    const Sample& newest = samples_.back();
    if (oldest.hundredths == newest.hundredths)
        return std::nullopt;
    // Over midnight the difference wraps to a huge value and the rate reads 0 until the oldest
    // sample is past midnight too.
    std::uint32_t elapsed = newest.hundredths - oldest.hundredths;
    // Widened so that a large window cannot overflow the product; a step back (a resent block)
    // moved nothing.
    const std::uint64_t windowBytes = newest.bytes > oldest.bytes ? newest.bytes - oldest.bytes : 0;
    Estimate estimate;
    estimate.rate = static_cast<std::uint32_t>(windowBytes * 100 / elapsed);
    if (estimate.rate != 0) {
        // A file that grew past its announced size has nothing left to wait for.
        const std::uint32_t size = status.currentSize;
        const std::uint32_t remaining = size > bytesDone ? size - bytesDone : 0;
        estimate.secondsLeft = remaining / estimate.rate;
    }
    return estimate;
}

std::string FormatEta(std::uint32_t secondsLeft)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lu:%02lu", static_cast<unsigned long>(secondsLeft / 60),
                  static_cast<unsigned long>(secondsLeft % 60));
    return text;
}

std::string FormatRate(std::uint32_t bytesPerSecond)
{
    static const char* const kUnits[] = {"B/s", "kB/s", "MB/s", "GB/s"};
    double value = bytesPerSecond;
    std::size_t unit = 0;
    // Rounded first, so that 999,999 bytes a second read "1.00 MB/s", not "1000 kB/s".
    while (unit + 1 < std::size(kUnits) && value >= 999.5) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 || value >= 99.95 ? 0 : value >= 9.995 ? 1 : 2;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, kUnits[unit]);
    return text;
}

int GaugeStep(std::uint32_t bytesDone, std::uint32_t currentSize)
{
    if (currentSize == 0)
        return 0;
    std::uint64_t step = static_cast<std::uint64_t>(bytesDone) * 100 / currentSize;
    return step > 100 ? 100 : static_cast<int>(step);
}
