// The test tone as whole periods per block, from a frequency and clamped below Nyquist.

#include <gtest/gtest.h>

#include "engine/SinePeriods.h"

#include <cmath>
#include <limits>

TEST (SinePeriods, FrequencyTruncatesToWholePeriodsAndStaysBelowNyquist)
{
    struct Case { double hz, fs; int blockSize, periods; };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // trunc (f · N / fs), then 1 … N/2 − 1.
    for (auto c : { Case { 1000.0, 44100.0, 16384, 371 },     // 998.58 Hz
                    Case { 1000.0, 48000.0, 16384, 341 },
                    Case { 1000.0, 96000.0, 65536, 682 },
                    Case { 998.58, 44100.0, 16384, 370 },     // just below bin 371
                    Case { 22049.0, 44100.0, 16384, 8191 },   // the last bin below Nyquist
                    Case { 22050.0, 44100.0, 16384, 8191 },   // Nyquist itself
                    Case { 30000.0, 44100.0, 16384, 8191 },   // above it
                    Case { 1.0e300, 44100.0, 16384, 8191 },
                    Case { inf, 44100.0, 16384, 8191 },
                    Case { 1.0, 44100.0, 16384, 1 },          // 0.37 periods: one at least
                    Case { 0.0, 44100.0, 16384, 1 },
                    Case { -50.0, 44100.0, 16384, 1 },
                    Case { nan, 44100.0, 16384, 1 },
                    Case { 20000.0, 192000.0, 32768, 3413 } })
        EXPECT_EQ (SinePeriods::forFrequency (c.hz, c.fs, c.blockSize), c.periods) << c.hz << " Hz at " << c.fs;
}

TEST (SinePeriods, ClampKeepsCountsWithinOneToHalfTheBlockLessOne)
{
    struct Case { int periods, blockSize, clamped; };

    for (auto c : { Case { 371, 16384, 371 }, Case { 0, 16384, 1 }, Case { -7, 16384, 1 }, Case { 8191, 16384, 8191 },
                    Case { 8192, 16384, 8191 }, Case { std::numeric_limits<int>::max(), 16384, 8191 },
                    Case { std::numeric_limits<int>::min(), 65536, 1 }, Case { 40000, 65536, 32767 } })
        EXPECT_EQ (SinePeriods::clamp (c.periods, c.blockSize), c.clamped) << c.periods << " of " << c.blockSize;
}

TEST (SinePeriods, FrequencyOfACountIsItsBinCentre)
{
    EXPECT_DOUBLE_EQ (SinePeriods::toFrequency (371, 44100.0, 16384), 371.0 * 44100.0 / 16384.0);
    EXPECT_DOUBLE_EQ (SinePeriods::toFrequency (8191, 48000.0, 16384), 8191.0 * 48000.0 / 16384.0);

    // A bin's own frequency maps back onto that bin, all the way up.
    for (int periods = 1; periods < 8192; periods += 13)
        ASSERT_EQ (SinePeriods::forFrequency (SinePeriods::toFrequency (periods, 44100.0, 16384), 44100.0, 16384), periods);
}
