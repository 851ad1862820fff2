#pragma once

#include "analysis/CurvePoint.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace analysis
{

/**
    What a line strip covers in each pixel column of a plot: the lowest and highest y of every
    segment over the column, where the strip enters and leaves it, and how many of its own
    points lie in it. A curve with far more points than the plot has columns (seconds of a
    sine at the sample rate) can then be drawn from at most four vertices per column and cover
    each column exactly as every segment drawn would.

    Coordinates are pixels: column c covers c ≤ x ≤ c + 1 (a point on the line between two
    columns belongs to both). Only curves whose x never decreases have an envelope that
    draws like them; add() reports the first point that goes back.

    Cost: O(1) per point plus one step per column a segment crosses; no allocation after the
    first reset at a given column count.
*/
class ColumnEnvelope
{
public:
    /** One column: low > high when nothing of the strip passes through it. */
    struct Column
    {
        float low, high;
        CurvePoint lowest, highest;     // where the strip first reaches low and high
        CurvePoint entry, exit;         // where it enters the column and where it leaves it
        unsigned int lowOrder, highOrder;
        int numPoints;                  // the strip's own points with floor (x) == this column
        CurvePoint lastPoint;           // the last of them
    };

    //==============================================================================
    /** Starts an empty envelope over columns firstColumn … firstColumn + numColumns − 1.
        Whatever lies outside them is cut off. */
    void reset (int firstColumn, int numColumns);

    /** Adds the strip's next point. Points with an x or y that is not finite are left out
        (the strip goes on from the point before them). Returns false, and adds nothing more
        until the next reset, once a point lies left of the one before. */
    bool add (float x, float y) noexcept
    {
        if (! increasing)
            return false;

        if (! (std::isfinite (x) && std::isfinite (y)))
            return true;

        if (hasPrevious)
        {
            if (x < previous.x)
                return increasing = false;

            // Most segments of a dense curve lie inside one column, clear of its borders:
            // there the point alone brings anything new.
            const float column = floorOf (x);

            if (column == floorOf (previous.x) && previous.x > column)
            {
                const float index = column - (float) firstColumn;

                if (index >= 0.0f && index < (float) columns.size())
                {
                    auto& c = columns[(size_t) index];
                    include (c, x, y);
                    c.exit = { x, y };
                    ++c.numPoints;
                    c.lastPoint = { x, y };
                }

                previous = { x, y };
                return true;
            }

            addSegment (previous.x, previous.y, x, y);
        }

        addPoint (x, y);
        previous = { x, y };
        hasPrevious = true;
        return true;
    }

    /** Adds points [0, count) of a curve, each mapped to pixels as (x · scaleX + offsetX,
        y · scaleY + offsetY), with the same result as add() for each of them in turn. A run of
        points inside one column, most of a dense curve, costs a multiply and a comparison or
        two per point instead of a whole add(). Returns what the last add() would have. */
    template <typename Point>
    bool addMapped (const Point* points, size_t count, float scaleX, float offsetX, float scaleY, float offsetY) noexcept
    {
        size_t k = 0;

        while (k < count)
        {
            const float x = points[k].x * scaleX + offsetX, y = points[k].y * scaleY + offsetY;

            if (! add (x, y))
                return false;

            ++k;

            // The points after it that stay inside its column, clear of the left border,
            // change only the column's extremes, its exit, its count and its last point.
            const float column = floorOf (x);

            if (! (std::isfinite (x) && std::isfinite (y) && x > column))
                continue;

            const float columnEnd = column + 1.0f;
            float lastX = x, lastY = y, low = y, high = y;
            size_t lowAt = 0, highAt = 0, end = k;

            for (; end < count; ++end)
            {
                const float nx = points[end].x * scaleX + offsetX, ny = points[end].y * scaleY + offsetY;

                // Anything else (a border, a step back, a non-finite value) goes through add().
                if (! (nx >= lastX && nx < columnEnd && std::isfinite (ny)))
                    break;

                if (ny < low)   { low = ny;  lowAt = end; }
                if (ny > high)  { high = ny; highAt = end; }

                lastX = nx;
                lastY = ny;
            }

            if (end == k)
                continue;

            const float index = column - (float) firstColumn;

            if (index >= 0.0f && index < (float) columns.size())
            {
                auto& c = columns[(size_t) index];

                // Extremes reached in the run's order, as add() would number them.
                const bool lowIsNew = lowAt != 0 && low < c.low, highIsNew = highAt != 0 && high > c.high;
                const auto pointAt = [&] (size_t i) { return CurvePoint { points[i].x * scaleX + offsetX, points[i].y * scaleY + offsetY }; };

                if (lowIsNew && highIsNew && highAt < lowAt)
                {
                    c.high = high; c.highest = pointAt (highAt); c.highOrder = ++order;
                    c.low = low;   c.lowest = pointAt (lowAt);   c.lowOrder = ++order;
                }
                else
                {
                    if (lowIsNew)  { c.low = low;   c.lowest = pointAt (lowAt);   c.lowOrder = ++order; }
                    if (highIsNew) { c.high = high; c.highest = pointAt (highAt); c.highOrder = ++order; }
                }

                c.exit = { lastX, lastY };
                c.numPoints += (int) (end - k);
                c.lastPoint = { lastX, lastY };
            }

            previous = { lastX, lastY };
            k = end;
        }

        return increasing;
    }

    /** True while every point added so far lay at or right of the one before. */
    bool isFunctionOfX() const noexcept                 { return increasing; }

    int getFirstColumn() const noexcept                 { return firstColumn; }
    int getNumColumns() const noexcept                  { return (int) columns.size(); }
    const Column& getColumn (int index) const noexcept  { return columns[(size_t) index]; }

    //==============================================================================
    /** Appends, in pixels, a line strip that covers every column exactly as the strip added,
        with at most four vertices per column (repeats left out): where the strip enters the
        column, then its lowest and highest point in the order it reached them (or, in a column
        holding at most one of its points, that point), then where it leaves. All of them lie
        on the strip added, and a column holding at most one point is drawn along the strip's
        own segments, so a strip sparser than the columns looks as it did. */
    void appendStrip (std::vector<CurvePoint>& strip) const;

    /** A column drawn as a vertical bar: its centre x and its lowest and highest y, pixels. */
    struct Bar
    {
        float x, low, high;
    };

    /** The same, except that a column holding two or more points whose lowest and highest
        lie at least minimumBarHeight apart is given as a bar, which costs a rasteriser its
        area once, where a line strip zigzagging through it costs every segment: the strip
        ends where it enters a run of such columns and goes on, as a new piece, where it
        leaves the run. `pieceStarts` receives the index into `strip` of each new piece. */
    void appendStrip (std::vector<CurvePoint>& strip, std::vector<size_t>& pieceStarts,
                      std::vector<Bar>& bars, float minimumBarHeight) const;

private:
    void addSegment (float x0, float y0, float x1, float y1) noexcept;

    /** std::floor without a library call where the processor has no rounding instruction. */
    static float floorOf (float x) noexcept
    {
        if (! (std::abs (x) < 1.0e9f))
            return std::floor (x);

        const auto truncated = (float) (long long) x;
        return truncated > x ? truncated - 1.0f : truncated;
    }

    void addPoint (float x, float y) noexcept
    {
        const float column = floorOf (x) - (float) firstColumn;

        if (column >= 0.0f && column < (float) columns.size())
        {
            auto& c = columns[(size_t) column];
            addPiece (c, x, y, x, y);
            ++c.numPoints;
            c.lastPoint = { x, y };
        }
    }

    /** The part of the strip from (xa, ya) to (xb, yb) lies in column c. */
    void addPiece (Column& c, float xa, float ya, float xb, float yb) noexcept
    {
        if (c.low > c.high)
            c.entry = { xa, ya };

        include (c, xa, ya);
        include (c, xb, yb);
        c.exit = { xb, yb };
    }

    void include (Column& c, float x, float y) noexcept
    {
        if (y < c.low)  { c.low = y;  c.lowest = { x, y };  c.lowOrder = ++order; }
        if (y > c.high) { c.high = y; c.highest = { x, y }; c.highOrder = ++order; }
    }

    std::vector<Column> columns;
    int firstColumn = 0;
    unsigned int order = 0;
    CurvePoint previous;
    bool hasPrevious = false, increasing = true;
};

} // namespace analysis
