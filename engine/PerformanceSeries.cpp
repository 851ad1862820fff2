/*
 * Fixes a series' chunk size (16384 gives floor (81.92) = 81) and turns clock intervals into
 * milliseconds.
 */
#include "engine/PerformanceSeries.h"

#include <cmath>

PerformanceSeries::PerformanceSeries (int size) noexcept
    : blockSize (size),
      chunk ((int) std::floor (size / 200.0))
{
}

double PerformanceSeries::elapsedMilliseconds (std::chrono::steady_clock::time_point start,
                                               std::chrono::steady_clock::time_point end) noexcept
{
    using Clock = std::chrono::steady_clock;
    // A zero or negative interval counts as one tick.
    const auto ticks = juce::jmax ((Clock::rep) 1, (end - start).count());
    return std::chrono::duration<double, std::milli> (Clock::duration (ticks)).count();
}
