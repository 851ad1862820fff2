/*
 * Checks that PerformanceRange, fed blocks of times through include, reports a bottom, a top and a
 * spread around them, and that a curve computed from one block maps through its axes back to
 * sample positions and times. Each test builds 200-value blocks, so the expected figures follow
 * from simple arithmetic.
 */
#include "analysis/PerformanceRange.h"

#include <gtest/gtest.h>

#include <vector>

using namespace analysis;

TEST (PerformanceRange, EqualTimesSpreadByTenMilliseconds)
{
    for (double t : { 0.5, 3.0, 40.0 })
    {
        const std::vector<double> times (200, t);
        PerformanceRange range;
        range.include (times.data(), 200);

        // For 200 equal times t, bottom is 1 ms below t but not under zero (t = 0.5 gives 0), top
        // is 11 ms above, and spread's highest is 10 ms above.
        EXPECT_DOUBLE_EQ (range.getBottom(), std::max (0.0, t - 1.0));
        EXPECT_DOUBLE_EQ (range.getTop(), t + 11.0);
        EXPECT_DOUBLE_EQ (range.spread().highest, t + 10.0);
    }
}

TEST (PerformanceRange, SharedRangeCoversBothSlotsAndMapsTheCurve)
{
    std::vector<double> first (200), second (200);

    for (int i = 0; i < 200; ++i)
    {
        first[(size_t) i] = 1.0 + 0.01 * i;    // 1.00 … 2.99 ms
        second[(size_t) i] = 2.0 + 0.02 * i;   // 2.00 … 5.98 ms
    }

    PerformanceRange range;
    range.include (first.data(), 200);
    range.include (second.data(), 200);
    // The bounds cover both blocks: first's minimum is 1.0 and second's maximum is 2.0 + 0.02·199
    // = 5.98.
    EXPECT_DOUBLE_EQ (range.lowest, 1.0);
    EXPECT_DOUBLE_EQ (range.highest, 5.98);

    Curve curve;
    range.computeCurve (first.data(), curve);
    ASSERT_EQ (curve.size(), 200u);

    const auto axes = range.axes (16384);

    for (int i : { 0, 99, 199 })
    {
        float x = curve[(size_t) i].x, y = curve[(size_t) i].y;
        axes.toAxisValues (x, y);
        // Point i maps linearly from 81 to 16384, so i = 99 gives 81 + 16303·99/199 ≈ 8191.5. Its
        // y comes back as the time itself.
        EXPECT_NEAR (x, 81.0 + (16384.0 - 81.0) * i / 199.0, 1e-2) << i;
        EXPECT_NEAR (y, first[(size_t) i], 1e-5) << i;
    }
}
