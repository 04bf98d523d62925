#include <gtest/gtest.h>

#include "core/transfer_rate.h"

namespace {

TimeOfDay Second(int second) { return {10, 0, second, 0}; }

TransferStatus At(std::uint32_t bytesDone, std::uint32_t startOffset, std::uint32_t size)
{
    TransferStatus status;
    status.bytesDone = bytesDone;
    status.startOffset = startOffset;
    status.currentSize = size;
    return status;
}

TEST(TransferRate, CountsOnlyWhatThisCallMoved)
{
    const struct {
        const char* name;
        std::uint32_t startOffset;
        bool offsetAfterStart; // the position arrives after the file began at 0
        std::uint32_t bytesAfterFourSeconds;
        std::uint32_t rate;
        std::uint32_t secondsLeft;
    } cases[] = {
        {"from the start", 0, false, 4000, 1000, 96},
        // 90,000 bytes were there from an earlier call: 4,000 moved in this one.
        {"resumed", 90000, false, 94000, 1000, 6},
        // The jump to the receiver's position moved nothing.
        {"resumed late", 50000, true, 54000, 1000, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRate rate;
        rate.Reset(Second(0));
        if (c.offsetAfterStart) {
            ASSERT_FALSE(rate.Add(At(0, 0, 100000), Second(0)));
        }
        std::optional<TransferRate::Estimate> estimate =
            rate.Add(At(c.bytesAfterFourSeconds, c.startOffset, 100000), Second(4));
        ASSERT_TRUE(estimate);
        EXPECT_EQ(estimate->rate, c.rate);
        EXPECT_EQ(estimate->secondsLeft, c.secondsLeft);
    }
}

TEST(TransferRate, TimeLeftFollowsTheMovingWindow)
{
    TransferRate rate;
    rate.Reset(Second(0));
    std::uint32_t bytes = 0;
    int second = 0;
    for (int i = 0; i < 10; ++i) // fast at first
        (void)rate.Add(At(bytes += 1000, 0, 1000000), Second(++second));
    std::optional<TransferRate::Estimate> estimate;
    for (std::size_t i = 0; i < TransferRate::kSamples - 1; ++i) // then slow: the window forgets
        estimate = rate.Add(At(bytes += 100, 0, 1000000), Second(++second));
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->rate, 100u);
    EXPECT_EQ(estimate->secondsLeft, (1000000 - bytes) / 100);
}

TEST(TransferRate, AStepBackMovedNothing)
{
    TransferRate rate;
    rate.Reset(Second(0));
    (void)rate.Add(At(8000, 0, 10000), Second(1));
    for (int second = 2; second < 40; ++second)
        (void)rate.Add(At(8000, 0, 10000), Second(second));
    std::optional<TransferRate::Estimate> estimate = rate.Add(At(6000, 0, 10000), Second(40));
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->rate, 0u);
    EXPECT_FALSE(estimate->secondsLeft);
}

TEST(TransferRate, RateWithUnitsNeverCut)
{
    const struct {
        std::uint32_t bytesPerSecond;
        const char* text;
    } cases[] = {
        {0, "0 B/s"},           {999, "999 B/s"},
        {1000, "1.00 kB/s"},    {1234, "1.23 kB/s"},
        {12345, "12.3 kB/s"},   {123456, "123 kB/s"},
        {999499, "999 kB/s"},   {999500, "1.00 MB/s"},
        {3360000, "3.36 MB/s"}, {4294967295u, "4.29 GB/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRate(c.bytesPerSecond), c.text) << c.bytesPerSecond;
}

} // namespace
