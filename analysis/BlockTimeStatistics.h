#pragma once

#include <optional>
#include <vector>

namespace analysis
{

/**
    Statistics of the times of many processBlock calls: percentiles by nearest rank, and the
    slowdown of a run of calls on silence against calls on a signal (denormal numbers in a
    decaying filter state make every call slower once the input has stopped).
*/
struct BlockTimeStatistics
{
    /** The value of nearest rank ⌈fraction · n⌉ (1-based) of the sorted values: at least
        that fraction of the values is at or below it, and no smaller value has that property.
        Empty values: nothing. fraction in (0, 1]. */
    static std::optional<double> percentile (std::vector<double> values, double fraction);

    /** The median (the 50th percentile by nearest rank), 99th percentile and maximum. */
    struct Summary
    {
        double median = 0.0, p99 = 0.0, max = 0.0;
    };

    /** The summary of at least one value; nothing for none. */
    static std::optional<Summary> summarise (const std::vector<double>& values);

    /** The slowdown of silence against signal: the largest minimum of `window` consecutive
        silence times, divided by the minimum of the signal times, and where the slowdown
        appears: the first call (0-based) of the first window that reaches half of that excess
        (the ratio's distance above 1), when the ratio reaches minimumSlowdown (below it the
        windows differ by the noise of the clock and the machine). The minimum, not the median
        or a quartile: a machine busy with other work slows many calls of a window, often most
        of them on two cores, but a decayed state slows every call. Nothing when either run is
        shorter than the window, or the signal's minimum is not above 0. */
    struct Slowdown
    {
        double ratio = 1.0;
        int firstSlowCall = -1;   ///< −1 when the ratio stays below minimumSlowdown
    };

    static constexpr double minimumSlowdown = 1.5;
    static constexpr double windowFraction = 0.0;   ///< the minimum

    static std::optional<Slowdown> slowdown (const std::vector<double>& signalTimes, const std::vector<double>& silenceTimes,
                                             int window);
};

}
