/*
 * Computes nearest-rank percentiles over block times, and a slowdown of silence against signal: a
 * window slides over the silence run, and each window's minimum is compared with the signal's
 * minimum.
 */
#include "analysis/BlockTimeStatistics.h"

#include <algorithm>
#include <cmath>

namespace analysis
{

std::optional<double> BlockTimeStatistics::percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return std::nullopt;

    const auto n = values.size();
    // Subtracting 1e-9 stops a product a hair above a whole number from rounding up a rank: n = 7
    // at 0.5 gives rank 4 and index 3, while fraction 0 gives rank 0, clamped to 1, the minimum.
    const auto rank = (size_t) std::ceil (std::clamp (fraction, 0.0, 1.0) * (double) n - 1.0e-9);
    const auto index = std::clamp<size_t> (rank, 1, n) - 1;
    // values is a copy, so reordering leaves the caller's vector alone.
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}

std::optional<BlockTimeStatistics::Summary> BlockTimeStatistics::summarise (const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;

    Summary summary;
    summary.median = *percentile (values, 0.5);
    summary.p99 = *percentile (values, 0.99);
    summary.max = *std::max_element (values.begin(), values.end());
    return summary;
}

std::optional<BlockTimeStatistics::Slowdown> BlockTimeStatistics::slowdown (const std::vector<double>& signalTimes,
                                                                           const std::vector<double>& silenceTimes, int window)
{
    if (window < 1 || (int) signalTimes.size() < window || (int) silenceTimes.size() < window)
        return std::nullopt;

    const double reference = *percentile (signalTimes, windowFraction);

    if (! (reference > 0.0))
        return std::nullopt;

    std::vector<double> ratios;
    ratios.reserve (silenceTimes.size() - (size_t) window + 1);

    // Each start gives one window of `window` consecutive calls, n − window + 1 windows in all.
    for (size_t start = 0; start + (size_t) window <= silenceTimes.size(); ++start)
    {
        const std::vector<double> part (silenceTimes.begin() + (std::ptrdiff_t) start,
                                        silenceTimes.begin() + (std::ptrdiff_t) (start + (size_t) window));
        ratios.push_back (*percentile (part, windowFraction) / reference);
    }

    Slowdown result;
    result.ratio = *std::max_element (ratios.begin(), ratios.end());

    if (result.ratio >= minimumSlowdown)
    {
        // The cut lies halfway between 1 and the ratio: a ratio of 3 marks the first window that
        // reaches 2.
        const double half = 1.0 + (result.ratio - 1.0) / 2.0;

        for (size_t i = 0; i < ratios.size(); ++i)
        {
            if (ratios[i] >= half)
            {
                result.firstSlowCall = (int) i;
                break;
            }
        }
    }

    return result;
}

}
