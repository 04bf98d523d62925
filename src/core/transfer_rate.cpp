#include "core/transfer_rate.h"

#include <cstdio>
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

std::optional<TransferRate::Estimate>
TransferRate::Add(std::uint32_t bytesDone, const TimeOfDay& now, std::uint32_t currentSize)
{
    for (std::size_t i = 1; i < kSamples; ++i)
        samples_[i - 1] = samples_[i];
    samples_[kSamples - 1] = Sample{bytesDone, HundredthsSinceMidnight(now)};
    const Sample& oldest = samples_.front();
    const Sample& newest = samples_.back();
    if (oldest.hundredths == newest.hundredths)
        return std::nullopt;
    // Over midnight the difference wraps to a huge value and the rate reads 0 until the oldest
    // sample is past midnight too.
    std::uint32_t elapsed = newest.hundredths - oldest.hundredths;
    // Widened so that a large window cannot overflow the product.
    std::uint64_t moved = static_cast<std::uint32_t>(newest.bytes - oldest.bytes);
    Estimate estimate;
    estimate.rate = static_cast<std::uint32_t>(moved * 100 / elapsed);
    if (estimate.rate != 0) {
        // A file that grew past its announced size has nothing left to wait for.
        std::uint32_t remaining = currentSize > bytesDone ? currentSize - bytesDone : 0;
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

int GaugeStep(std::uint32_t bytesDone, std::uint32_t currentSize)
{
    if (currentSize == 0)
        return 0;
    std::uint64_t step = static_cast<std::uint64_t>(bytesDone) * 100 / currentSize;
    return step > 100 ? 100 : static_cast<int>(step);
}
