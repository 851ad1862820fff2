// Percentiles by nearest rank and the slowdown of silence against signal, on series whose
// answers follow from their construction.

#include "analysis/BlockTimeStatistics.h"

#include <gtest/gtest.h>

using analysis::BlockTimeStatistics;

TEST (BlockTimeStatistics, PercentilesByNearestRank)
{
    std::vector<double> oneToHundred;

    for (int i = 100; i >= 1; --i)
        oneToHundred.push_back (i);

    // Rank ⌈p · 100⌉ of 1 … 100 is the value itself.
    EXPECT_EQ (*BlockTimeStatistics::percentile (oneToHundred, 0.5), 50.0);
    EXPECT_EQ (*BlockTimeStatistics::percentile (oneToHundred, 0.99), 99.0);
    EXPECT_EQ (*BlockTimeStatistics::percentile (oneToHundred, 1.0), 100.0);
    EXPECT_EQ (*BlockTimeStatistics::percentile ({ 7.0 }, 0.99), 7.0);
    EXPECT_FALSE (BlockTimeStatistics::percentile ({}, 0.5).has_value());
    EXPECT_FALSE (BlockTimeStatistics::summarise ({}).has_value());
}

TEST (BlockTimeStatistics, OneSlowCallInAHundredLiesAboveThe99thPercentileOneMoreReachesIt)
{
    // 1000 calls of 1 ms, every 100th of 5 ms: exactly 1 % slow.
    std::vector<double> times (1000, 1.0);

    for (size_t i = 99; i < times.size(); i += 100)
        times[i] = 5.0;

    auto summary = *BlockTimeStatistics::summarise (times);
    EXPECT_EQ (summary.median, 1.0);
    EXPECT_EQ (summary.p99, 1.0);
    EXPECT_EQ (summary.max, 5.0);

    times[3] = 5.0;
    EXPECT_EQ (BlockTimeStatistics::summarise (times)->p99, 5.0);
}

TEST (BlockTimeStatistics, SlowdownIsTheWorstWindowsMinimumAgainstTheSignalsAndWhereItBegins)
{
    const std::vector<double> signal (32, 2.0);
    std::vector<double> silence (40, 2.0);
    silence.resize (200, 20.0);   // ten times slower from call 40 on

    const auto slowdown = *BlockTimeStatistics::slowdown (signal, silence, 16);
    EXPECT_DOUBLE_EQ (slowdown.ratio, 10.0);

    // The first window whose minimum reaches 11 (half of the excess) starts at call 40.
    EXPECT_EQ (slowdown.firstSlowCall, 40);

    // A busy machine slows many calls, even most of a window, but not every one: no window's
    // minimum moves. Silence as fast as signal is no slowdown.
    std::vector<double> flat (200, 2.0);
    flat[100] = flat[101] = flat[102] = 50.0;

    for (size_t i = 120; i < 200; ++i)
        if (i % 8 != 0)
            flat[i] = 7.0;

    const auto none = *BlockTimeStatistics::slowdown (signal, flat, 16);
    EXPECT_DOUBLE_EQ (none.ratio, 1.0);
    EXPECT_EQ (none.firstSlowCall, -1);

    EXPECT_FALSE (BlockTimeStatistics::slowdown (signal, std::vector<double> (8, 1.0), 16).has_value());
    EXPECT_FALSE (BlockTimeStatistics::slowdown (std::vector<double> (32, 0.0), silence, 16).has_value());
}
