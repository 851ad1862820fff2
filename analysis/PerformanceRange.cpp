/*
 * Collects the smallest and largest processing time over the included series and turns them into
 * the view's vertical axis. getBottom, getTop, axes and computeCurve read the extremes as they
 * stand at each call, so series included later move where curves land.
 */
#include "analysis/PerformanceRange.h"

#include <algorithm>

namespace analysis
{

void PerformanceRange::include (const double* times, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        lowest = std::min (lowest, times[i]);
        highest = std::max (highest, times[i]);
    }
}

PerformanceRange PerformanceRange::spread() const noexcept
{
    auto result = *this;

    if (result.lowest == result.highest)
        result.highest += 10.0;

    return result;
}

double PerformanceRange::getBottom() const noexcept
{
    const auto r = spread();
    // For times 2 … 7 ms, bottom = max(0, 2 − 0.5) = 1.5 and top = 7.5. Equal times of 4 spread to
    // 4 … 14, giving 3 … 15.
    return std::max (0.0, r.lowest - (r.highest - r.lowest) * 0.1);
}

double PerformanceRange::getTop() const noexcept
{
    const auto r = spread();
    return r.highest + (r.highest - r.lowest) * 0.1;
}

PlotAxes PerformanceRange::axes (int blockSize) const noexcept
{
    const int chunk = (int) (blockSize / 200.0);
    return { AxisMapping::linear (chunk, blockSize), AxisMapping::linear (getBottom(), getTop()) };
}

void PerformanceRange::computeCurve (const double* times, Curve& curve) const
{
    curve.resize ((size_t) numTimes);
    const auto vertical = AxisMapping::linear (getBottom(), getTop());

    // Point 0 lands at −1 and point 199 at +1, regardless of the block size.
    for (int i = 0; i < numTimes; ++i)
        curve[(size_t) i] = { (float) (2.0 * i / (numTimes - 1) - 1.0), (float) vertical.toNormalised (times[i]) };
}

} // namespace analysis
