#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace analysis
{

/** A bar one pixel column wide: column x, rows low … high − 1 (empty when high ≤ low). */
struct PixelBar
{
    int x, low, high;
};

/**
    Calls emit (left, right, low, high) for rectangles of whole pixels (columns left … right − 1,
    rows low … high − 1) that together cover exactly the pixels of the bars, none overlapping
    another. Bars come in increasing x; bars of the same or overlapping columns are not
    expected.

    A software rasteriser pays more for each rectangle than for the pixels in it, so the bars
    go into as few rectangles as a single pass finds: neighbouring columns that share most of
    their height become one wide rectangle, and what they have above and below it is merged
    across the columns where it ends on the same row. Seconds of a sine drawn as one-column
    bars become a handful of rectangles per run plus a few per column at most.

    Cost: O(count), no allocation.
*/
template <typename Emit>
void coverPixelBars (const PixelBar* bars, size_t count, Emit&& emit)
{
    const auto emitIfNotEmpty = [&] (int left, int right, int low, int high)
    {
        if (right > left && high > low)
            emit (left, right, low, high);
    };

    size_t first = 0;

    while (first < count)
    {
        const auto start = bars[first];
        int low = start.low, high = start.high, lastX = start.x;
        size_t end = first + 1;

        // A run goes on through neighbouring columns while the rows all of them share keep
        // three quarters of its first column's height.
        for (; end < count; ++end)
        {
            const auto& c = bars[end];

            if (c.x != lastX + 1 || std::min (high, c.high) - std::max (low, c.low) < (3 * (start.high - start.low)) / 4)
                break;

            low = std::max (low, c.low);
            high = std::min (high, c.high);
            lastX = c.x;
        }

        if (end - first == 1 || high <= low)
        {
            for (size_t k = first; k < end; ++k)
                emitIfNotEmpty (bars[k].x, bars[k].x + 1, bars[k].low, bars[k].high);

            first = end;
            continue;
        }

        emit (start.x, lastX + 1, low, high);

        // Above and below the shared rows: neighbours that end on the same row share a rectangle.
        for (const bool above : { true, false })
        {
            int groupStart = start.x, groupReach = above ? start.high : start.low;

            for (size_t k = first; k <= end; ++k)
            {
                const bool last = k == end;
                const auto c = last ? PixelBar { lastX + 1, low, high } : bars[k];
                const int reach = above ? c.high : c.low;

                if (! last && reach == groupReach)
                    continue;

                if (above) emitIfNotEmpty (groupStart, c.x, high, groupReach);
                else       emitIfNotEmpty (groupStart, c.x, groupReach, low);

                groupStart = c.x;
                groupReach = reach;
            }
        }

        first = end;
    }
}

} // namespace analysis
