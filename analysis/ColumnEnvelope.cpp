#include "analysis/ColumnEnvelope.h"

#include <algorithm>
#include <limits>

namespace analysis
{

void ColumnEnvelope::reset (int first, int numColumns)
{
    firstColumn = first;
    Column empty {};
    empty.low = std::numeric_limits<float>::infinity();
    empty.high = -std::numeric_limits<float>::infinity();
    columns.assign ((size_t) std::max (0, numColumns), empty);
    order = 0;
    hasPrevious = false;
    increasing = true;
}

void ColumnEnvelope::addSegment (float x0, float y0, float x1, float y1) noexcept
{
    // Columns c with c ≤ x1 and c + 1 ≥ x0, as indices into `columns`, found in float so that
    // a point far outside the plot cannot overflow an int.
    const float last = (float) columns.size() - 1.0f;
    const float from = std::max (0.0f, std::ceil (x0) - 1.0f - (float) firstColumn);
    const float to = std::min (last, std::floor (x1) - (float) firstColumn);

    if (! (from <= to))
        return;

    if (x1 == x0)
    {
        // Vertical: whole in every column it touches (two when it lies on a border).
        for (auto k = (size_t) from; k <= (size_t) to; ++k)
            addPiece (columns[k], x0, y0, x1, y1);

        return;
    }

    const double slope = ((double) y1 - (double) y0) / ((double) x1 - (double) x0);

    for (auto k = (size_t) from; k <= (size_t) to; ++k)
    {
        // The part of the segment over this column, its ends exact where they are the segment's.
        const double left = (double) firstColumn + (double) k, right = left + 1.0;
        const bool cutLeft = left > (double) x0, cutRight = right < (double) x1;
        addPiece (columns[k],
                  cutLeft ? (float) left : x0,  cutLeft ? (float) ((double) y0 + slope * (left - (double) x0)) : y0,
                  cutRight ? (float) right : x1, cutRight ? (float) ((double) y0 + slope * (right - (double) x0)) : y1);
    }
}

void ColumnEnvelope::appendStrip (std::vector<CurvePoint>& strip) const
{
    std::vector<size_t> pieceStarts;
    std::vector<Bar> bars;
    appendStrip (strip, pieceStarts, bars, std::numeric_limits<float>::infinity());
}

void ColumnEnvelope::appendStrip (std::vector<CurvePoint>& strip, std::vector<size_t>& pieceStarts,
                                  std::vector<Bar>& bars, float minimumBarHeight) const
{
    bool started = false, inBars = false;
    CurvePoint last;

    auto emit = [&] (CurvePoint p)
    {
        if (started && p.x == last.x && p.y == last.y)
            return;

        strip.push_back (p);
        last = p;
        started = true;
    };

    for (size_t k = 0; k < columns.size(); ++k)
    {
        const auto& c = columns[k];

        if (c.low > c.high)
            continue;

        if (c.numPoints > 1 && c.high - c.low >= minimumBarHeight)
        {
            // The piece so far ends where the strip enters the run of bars.
            if (! inBars && started)
                emit (c.entry);

            bars.push_back ({ (float) firstColumn + (float) k + 0.5f, c.low, c.high });
            inBars = true;
            continue;
        }

        if (inBars)
        {
            // A new piece from where the strip left the run (this column's entry).
            if (started)
                pieceStarts.push_back (strip.size());

            started = false;
            inBars = false;
        }

        emit (c.entry);

        if (c.numPoints == 1)
        {
            // Its segments in the column run entry → point → exit.
            emit (c.lastPoint);
        }
        else if (c.numPoints > 1)
        {
            const bool lowFirst = c.lowOrder < c.highOrder;
            emit (lowFirst ? c.lowest : c.highest);
            emit (lowFirst ? c.highest : c.lowest);
        }

        emit (c.exit);
    }
}

} // namespace analysis
