#pragma once

#include "analysis/PlotAxes.h"

namespace analysis
{

/**
    Vertical range of the performance view: the smallest and largest processing time (ms)
    over the series shown, widened by 10 % of their distance on both sides and floored at
    0 ms; equal times are first spread to lo … lo + 10 ms.
*/
struct PerformanceRange
{
    /** Buffer sizes measured per series: chunk, 2·chunk, … 200·chunk samples. */
    static constexpr int numTimes = 200;

    double lowest = 1000000.0;   ///< smallest time included so far, ms
    double highest = 0.0;        ///< largest time included so far, ms

    /** Extends the range by `count` times (ms). */
    void include (const double* times, int count) noexcept;

    /** The range of the times included, with equal ends spread by 10 ms (the stored
        extremes of the view). */
    PerformanceRange spread() const noexcept;

    /** Bottom of the axis: max(0, lo − 10 % of (hi − lo)) of spread(). */
    double getBottom() const noexcept;

    /** Top of the axis: hi + 10 % of (hi − lo) of spread(). */
    double getTop() const noexcept;

    /** Buffer size chunk … N samples across (chunk = trunc(N/200)), this range in ms up. */
    PlotAxes axes (int blockSize) const noexcept;

    /** One point per measured buffer size: point i at x = 2i/199 − 1, y = times[i] on this
        range. Resizes `curve` to numTimes points. */
    void computeCurve (const double* times, Curve& curve) const;
};

} // namespace analysis
