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
