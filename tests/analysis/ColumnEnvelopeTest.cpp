// The column envelope of a line strip against every segment cut to every column by brute
// force, and the strip made from it against the original: cut to the columns the same way,
// and drawn with a 2-pixel pen.
#include <gtest/gtest.h>

#include "analysis/ColumnEnvelope.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

using analysis::ColumnEnvelope;
using analysis::Curve;

namespace
{
    // The plot is 80 columns by 50 rows of pixels, and the envelope spans columns −2 to 81, 84 in
    // all.
    constexpr int plotWidth = 80, plotHeight = 50;
    constexpr int margin = 2;       // columns kept beyond each edge, as the graph does
    constexpr double pi = 3.14159265358979323846;

    struct Case
    {
        std::string name;
        Curve curve;    // pixels, x never decreasing
    };

    // Builds an n-point curve from per-index x and y functions.
    Curve make (int n, const std::function<float (int)>& x, const std::function<float (int)>& y)
    {
        Curve c;

        for (int i = 0; i < n; ++i)
            c.push_back ({ x (i), y (i) });

        return c;
    }

    std::vector<Case> curves()
    {
        // A fixed seed makes every call return the same curves. The noise and log-spaced cases
        // draw from one generator in turn, so their order fixes their values, and later tests pick
        // cases by index (0 and 6).
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (5.0f, 45.0f);
        std::vector<Case> cases;

        // Many periods of a sine per column: seconds of a 1 kHz tone at the sample rate.
        cases.push_back ({ "sine, periods per column", make (20000, [] (int i) { return (float) i * plotWidth / 20000.0f; },
                                                         [] (int i) { return (float) (25.0 + 20.0 * std::sin (2.0 * pi * i / 44.1)); }) });

        // 10000 uniform values between rows 5 and 45, 125 points per column.
        cases.push_back ({ "noise", make (10000, [] (int i) { return (float) i * plotWidth / 10000.0f; },
                                          [&] (int) { return noise (random); }) });

        // Silence, a loud burst, a quiet one: the attack/release picture.
        cases.push_back ({ "bursts", make (20000, [] (int i) { return (float) i * plotWidth / 20000.0f; },
                                           [] (int i)
                                           {
                                               // Samples 0 to 4999 are silent, 5000 to 11999 have
                                               // amplitude 20 and the rest amplitude 4, all around
                                               // row 25. At 250 points per column the changes fall
                                               // at x = 20 and 48, on column borders.
                                               const double level = i < 5000 ? 0.0 : i < 12000 ? 20.0 : 4.0;
                                               return (float) (25.0 + level * std::sin (2.0 * pi * i / 44.1));
                                           }) });

        // Vertical jumps at column borders and inside columns (two points at one x).
        cases.push_back ({ "square wave with vertical edges", make (400, [] (int i) { return (float) (i / 2) * 0.4f; },
                                                                    [] (int i) { return ((i + 1) / 2) % 2 == 0 ? 10.0f : 40.0f; }) });

        // Logarithmic x: a few pixels between points at the left, many points per column at the right.
        cases.push_back ({ "log-spaced spectrum", make (6000, [] (int i) { return (float) (plotWidth * std::log1p (i) / std::log1p (5999.0)); },
                                                        [&] (int i) { return (float) (40.0 - 30.0 * i / 6000.0) + 0.1f * noise (random); }) });

        // Zoomed in: the curve runs far beyond both edges.
        cases.push_back ({ "beyond both edges", make (8000, [] (int i) { return -30.0f + (float) i * (plotWidth + 60) / 8000.0f; },
                                                      [] (int i) { return (float) (25.0 + 22.0 * std::sin (2.0 * pi * i / 300.0)); }) });

        // 30 points 2.6 px apart, from x 1.3 to 76.7. That is fewer points than columns, so many
        // columns hold no point and are crossed only by segments.
        cases.push_back ({ "sparse line", make (30, [] (int i) { return 1.3f + (float) i * 2.6f; },
                                                [] (int i) { return 5.0f + 1.4f * (float) i; }) });

        // A flat line, so every column it crosses has both low and high at 17.25.
        cases.push_back ({ "constant", make (3000, [] (int i) { return (float) i * plotWidth / 3000.0f; }, [] (int) { return 17.25f; }) });
        // A lone point, which the brute force treats as a segment of no length.
        cases.push_back ({ "one point", Curve { { 12.5f, 30.0f } } });
        return cases;
    }

    ColumnEnvelope envelopeOf (const Curve& curve)
    {
        // Columns start at −margin, and there are plotWidth + 2 · margin of them, as the test
        // expects back from getFirstColumn and getNumColumns.
        ColumnEnvelope e;
        e.reset (-margin, plotWidth + 2 * margin);

        // Every case is finite with x never decreasing, so each add must succeed.
        for (auto p : curve)
            EXPECT_TRUE (e.add (p.x, p.y));

        return e;
    }

    //==============================================================================
    struct Range
    {
        // An untouched range has low above high, which marks a column that nothing passes through.
        float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
        // Counts the curve points whose x floors into the column, kept apart from segments that
        // only cross it.
        int points = 0;

        void include (double y)
        {
            low = std::min (low, (float) y);
            high = std::max (high, (float) y);
        }
    };

    /** Every point into its column, every segment cut to every column (c ≤ x ≤ c + 1). */
    std::vector<Range> everySegmentOverEveryColumn (const Curve& curve, int first, int count)
    {
        std::vector<Range> ranges ((size_t) count);

        for (auto p : curve)
        {
            // floor puts a point on a border, such as x = 3.0, into the column to its right.
            const int column = (int) std::floor (p.x) - first;

            if (column >= 0 && column < count)
            {
                ranges[(size_t) column].include (p.y);
                ++ranges[(size_t) column].points;
            }
        }

        // A lone point is a segment of no length (on a border it touches both columns).
        for (size_t i = curve.size() == 1 ? 0 : 1; i < curve.size(); ++i)
        {
            // For a lone point i is 0, so a and b are the same point.
            const auto a = curve[i > 0 ? i - 1 : 0], b = curve[i];

            for (int column = 0; column < count; ++column)
            {
                // Clips the segment to [first + column, first + column + 1]. Borders are
                // inclusive, so a segment ending on a border adds its end to both columns.
                const double left = std::max ((double) a.x, (double) (first + column));
                const double right = std::min ((double) b.x, (double) (first + column + 1));

                if (left > right)
                    continue;

                auto yAt = [&] (double x)
                {
                    // A vertical segment (a.x == b.x) would divide by zero, so it contributes both
                    // end ys instead.
                    return a.x == b.x ? (double) a.y : a.y + ((double) b.y - a.y) * (x - a.x) / ((double) b.x - a.x);
                };

                auto& r = ranges[(size_t) column];
                // y is linear over the clipped piece, so its extremes are at the clipped ends.
                r.include (a.x == b.x ? a.y : yAt (left));
                r.include (a.x == b.x ? b.y : yAt (right));
            }
        }

        return ranges;
    }

    //==============================================================================
    /** Pixels a strip lights with a round pen of radius 1 (2 pixels wide), row-major. */
    std::vector<bool> draw (const Curve& strip)
    {
        // Row-major: pixel (x, y) sits at index y · plotWidth + x.
        std::vector<bool> lit ((size_t) (plotWidth * plotHeight), false);

        auto distanceSquared = [] (double px, double py, analysis::CurvePoint a, analysis::CurvePoint b)
        {
            const double dx = (double) b.x - a.x, dy = (double) b.y - a.y;
            const double length = dx * dx + dy * dy;
            // Projects the pixel centre onto the segment and clamps it to the ends; a zero-length
            // segment measures the distance to its one point.
            const double t = length > 0.0 ? std::clamp (((px - a.x) * dx + (py - a.y) * dy) / length, 0.0, 1.0) : 0.0;
            const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
            return ex * ex + ey * ey;
        };

        for (size_t i = 0; i < strip.size(); ++i)
        {
            // The last point pairs with itself, so a lone point or a strip's end still draws a
            // dot.
            const auto a = strip[i], b = strip[i + 1 < strip.size() ? i + 1 : i];
            // Only pixels in the segment's box, widened by 2 and clipped to the plot, are tested,
            // since no centre beyond it can lie within 1.
            const int x0 = std::max (0, (int) std::floor (std::min (a.x, b.x) - 2.0f));
            const int x1 = std::min (plotWidth - 1, (int) std::ceil (std::max (a.x, b.x) + 2.0f));
            const int y0 = std::max (0, (int) std::floor (std::min (a.y, b.y) - 2.0f));
            const int y1 = std::min (plotHeight - 1, (int) std::ceil (std::max (a.y, b.y) + 2.0f));

            // A pixel is lit when its centre lies within 1 of the segment, which draws a capsule
            // of radius 1.
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (distanceSquared (x + 0.5, y + 0.5, a, b) <= 1.0)
                        lit[(size_t) (y * plotWidth + x)] = true;
        }

        return lit;
    }

    /** Lowest and highest lit row of a column (−1, −1 when none). */
    std::pair<int, int> litRows (const std::vector<bool>& lit, int x)
    {
        int low = -1, high = -1;

        for (int y = 0; y < plotHeight; ++y)
        {
            if (lit[(size_t) (y * plotWidth + x)])
            {
                if (low < 0)
                    low = y;
                high = y;
            }
        }

        return { low, high };
    }
}

//==============================================================================
TEST (ColumnEnvelope, IsEverySegmentCutToEveryColumn)
{
    // Each column must match the brute force in point count, and in low and high to within 1e-3.
    // Columns nothing passes through must come back with low above high.
    for (const auto& c : curves())
    {
        SCOPED_TRACE (c.name);
        const auto envelope = envelopeOf (c.curve);
        const auto truth = everySegmentOverEveryColumn (c.curve, -margin, plotWidth + 2 * margin);
        ASSERT_EQ (envelope.getNumColumns(), (int) truth.size());
        EXPECT_EQ (envelope.getFirstColumn(), -margin);
        // Every case moves forward in x, so the envelope stays a function of x.
        EXPECT_TRUE (envelope.isFunctionOfX());

        for (int k = 0; k < envelope.getNumColumns(); ++k)
        {
            const auto& column = envelope.getColumn (k);
            const auto& expected = truth[(size_t) k];
            SCOPED_TRACE ("column " + std::to_string (k - margin));
            ASSERT_EQ (column.numPoints, expected.points);

            if (expected.low > expected.high)
            {
                ASSERT_GT (column.low, column.high) << "nothing passes through this column";
                continue;
            }

            ASSERT_NEAR (column.low, expected.low, 1.0e-3f);
            ASSERT_NEAR (column.high, expected.high, 1.0e-3f);
        }
    }
}

TEST (ColumnEnvelope, StripCoversEveryColumnAsTheCurveWithFourVerticesPerColumnAtMost)
{
    for (const auto& c : curves())
    {
        SCOPED_TRACE (c.name);
        Curve strip;
        envelopeOf (c.curve).appendStrip (strip);
        // At most four vertices per column: 4 · 84 = 336.
        EXPECT_LE (strip.size(), (size_t) (4 * (plotWidth + 2 * margin)));

        // Cut to the columns the envelope spans, the strip covers each exactly as the curve.
        const auto expected = everySegmentOverEveryColumn (c.curve, -margin, plotWidth + 2 * margin);
        // The strip is measured with the same brute force as the curve, so it must reach the same
        // low and high in every column, and be empty where the curve is empty.
        const auto covered = everySegmentOverEveryColumn (strip, -margin, plotWidth + 2 * margin);

        for (size_t k = 0; k < expected.size(); ++k)
        {
            SCOPED_TRACE ("column " + std::to_string ((int) k - margin));
            ASSERT_EQ (covered[k].low > covered[k].high, expected[k].low > expected[k].high);

            if (expected[k].low <= expected[k].high)
            {
                ASSERT_NEAR (covered[k].low, expected[k].low, 1.0e-3f);
                ASSERT_NEAR (covered[k].high, expected[k].high, 1.0e-3f);
            }
        }
    }
}

TEST (ColumnEnvelope, PiecesAndBarsCoverEveryColumnAsTheCurve)
{
    const float barHeight = 3.0f;

    for (const auto& c : curves())
    {
        SCOPED_TRACE (c.name);
        const auto envelope = envelopeOf (c.curve);
        Curve strip;
        std::vector<size_t> pieceStarts;
        std::vector<ColumnEnvelope::Bar> bars;
        // pieceStarts receives the strip indices where a new piece begins, and bars receives
        // vertical spans emitted alongside the strip.
        envelope.appendStrip (strip, pieceStarts, bars, barHeight);
        // Vertices and bars together stay within four per column.
        EXPECT_LE (strip.size() + bars.size(), (size_t) (4 * envelope.getNumColumns()));

        // Each piece cut to the columns on its own, each bar covering its column.
        const int first = -margin, count = plotWidth + 2 * margin;
        std::vector<Range> covered ((size_t) count);
        size_t begin = 0;

        // One pass per piece, with the last piece running to the strip's end. Pieces are cut
        // apart, so no segment joins one piece's end to the next piece's start.
        for (size_t p = 0; p <= pieceStarts.size(); ++p)
        {
            const size_t end = p < pieceStarts.size() ? pieceStarts[p] : strip.size();
            // An empty strip makes one empty piece, the only empty piece allowed.
            ASSERT_TRUE (begin < end || strip.empty()) << "an empty piece";
            // Iterator offsets are signed, hence the casts to long.
            const auto pieceCover = everySegmentOverEveryColumn (Curve (strip.begin() + (long) begin, strip.begin() + (long) end), first, count);

            for (size_t k = 0; k < covered.size(); ++k)
                if (pieceCover[k].low <= pieceCover[k].high)
                    covered[k].include (pieceCover[k].low), covered[k].include (pieceCover[k].high);

            begin = end;
        }

        for (auto bar : bars)
        {
            const int column = (int) std::floor (bar.x) - first;
            // A bar for column c sits at x = c + 0.5.
            ASSERT_EQ (bar.x, std::floor (bar.x) + 0.5f) << "a bar stands in the middle of its column";
            ASSERT_GE (bar.high - bar.low, barHeight);
            // Only columns holding at least two curve points may get a bar. column is counted from
            // first, which is the index getColumn takes.
            ASSERT_GE (envelope.getColumn (column).numPoints, 2);
            covered[(size_t) column].include (bar.low);
            covered[(size_t) column].include (bar.high);
        }

        const auto expected = everySegmentOverEveryColumn (c.curve, first, count);

        for (size_t k = 0; k < expected.size(); ++k)
        {
            SCOPED_TRACE ("column " + std::to_string ((int) k - margin));
            ASSERT_EQ (covered[k].low > covered[k].high, expected[k].low > expected[k].high);

            if (expected[k].low <= expected[k].high)
            {
                ASSERT_NEAR (covered[k].low, expected[k].low, 1.0e-3f);
                ASSERT_NEAR (covered[k].high, expected[k].high, 1.0e-3f);
            }
        }

        // The dense swinging curves are mostly bars, the sparse and flat ones have none.
        if (c.name == "sine, periods per column" || c.name == "noise")
            EXPECT_GT (bars.size(), (size_t) plotWidth * 9 / 10);
        if (c.name == "sparse line" || c.name == "constant" || c.name == "one point")
            EXPECT_TRUE (bars.empty());
    }
}

// missing counts pixels of the curve's drawing that have no lit pixel of the strip's drawing in
// the same row within one column, and extra counts the reverse. Both must be 0, and at least 95%
// of the inner pixels, 3705 of 3900, must be identical.
TEST (ColumnEnvelope, StripLooksLikeTheCurveDrawnWithATwoPixelPen)
{
    // Where inside its column a peak lies is what the envelope leaves out: the pen may light
    // a pixel's neighbour instead of the pixel, no more.
    auto litNear = [] (const std::vector<bool>& lit, int x, int y)
    {
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < plotWidth && lit[(size_t) (y * plotWidth + x + dx)])
                return true;

        return false;
    };

    for (const auto& c : curves())
    {
        SCOPED_TRACE (c.name);
        Curve strip;
        envelopeOf (c.curve).appendStrip (strip);

        const auto original = draw (c.curve), reduced = draw (strip);
        int missing = 0, extra = 0, same = 0;

        for (int y = 0; y < plotHeight; ++y)
        {
            // The picture's outer columns have a neighbour outside it.
            for (int x = 1; x < plotWidth - 1; ++x)
            {
                const bool a = original[(size_t) (y * plotWidth + x)], b = reduced[(size_t) (y * plotWidth + x)];
                same += a == b ? 1 : 0;
                missing += a && ! litNear (reduced, x, y) ? 1 : 0;
                extra += b && ! litNear (original, x, y) ? 1 : 0;
            }
        }

        EXPECT_EQ (missing, 0) << "pixels of the curve with nothing drawn next to them";
        EXPECT_EQ (extra, 0) << "pixels drawn with nothing of the curve next to them";
        EXPECT_GE (same, (plotWidth - 2) * plotHeight * 95 / 100);
    }
}

TEST (ColumnEnvelope, CurveSparserThanTheColumnsIsDrawnAlongItsOwnSegments)
{
    // Index 6 of curves() is the sparse line, and the name check fails if that order changes.
    const auto sparse = curves()[6];
    ASSERT_EQ (sparse.name, "sparse line");
    const auto& curve = sparse.curve;
    Curve strip { { -7.0f, -7.0f } };
    envelopeOf (curve).appendStrip (strip);
    ASSERT_GT (strip.size(), 1u);
    EXPECT_EQ (strip[0].x, -7.0f) << "appended after what the strip held";

    // Every point of the curve, in order, and in between only points on its segments.
    size_t next = 0;

    // Walks the strip from index 1. Each vertex is either the next curve point in order, or lies
    // within 1e-4 on the segment from the last matched point to the next one.
    for (size_t i = 1; i < strip.size(); ++i)
    {
        const auto p = strip[i];

        if (next < curve.size() && p.x == curve[next].x && p.y == curve[next].y)
        {
            ++next;
            continue;
        }

        ASSERT_GT (next, 0u) << "vertex " << i << " before the curve's first point";
        ASSERT_LT (next, curve.size()) << "vertex " << i << " after the curve's last point";
        const auto a = curve[next - 1], b = curve[next];
        ASSERT_GE (p.x, a.x);
        ASSERT_LE (p.x, b.x);
        EXPECT_NEAR (p.y, a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x), 1.0e-4f) << "vertex " << i;
    }

    // Every curve point must have been met.
    EXPECT_EQ (next, curve.size());
}

TEST (ColumnEnvelope, PointGoingBackIsReportedAndEndsTheEnvelope)
{
    ColumnEnvelope e;
    e.reset (0, 10);
    EXPECT_TRUE (e.add (1.0f, 1.0f));
    EXPECT_TRUE (e.add (1.0f, 5.0f));       // straight up is still a function of x, drawn
    // Going back from x 1 to 0.5 is refused, and from then on the envelope is no function of x.
    EXPECT_FALSE (e.add (0.5f, 2.0f));
    EXPECT_FALSE (e.isFunctionOfX());
    // Once a point has been refused, even a point moving forward is refused.
    EXPECT_FALSE (e.add (3.0f, 2.0f));

    // A new start forgets it.
    e.reset (0, 10);
    // reset starts over, so the point refused before is now accepted.
    EXPECT_TRUE (e.isFunctionOfX());
    EXPECT_TRUE (e.add (0.5f, 2.0f));
}

TEST (ColumnEnvelope, PointsThatAreNotFiniteAreLeftOut)
{
    const auto full = curves()[0].curve;
    Curve holed = full, without;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    // Every 997th point from index 3 gets a NaN or infinite y, and every 1201st from index 5 gets
    // a NaN x; all other points also go into without. The envelopes must match exactly, so a
    // non-finite point drops out and its neighbours join as they do in without. add still returns
    // true for such points, as envelopeOf expects.
    for (size_t i = 0; i < holed.size(); ++i)
    {
        if (i % 997 == 3)
            holed[i].y = i % 2 == 0 ? nan : inf;
        else if (i % 1201 == 5)
            holed[i].x = nan;
        else
            without.push_back (holed[i]);
    }

    const auto a = envelopeOf (holed), b = envelopeOf (without);

    for (int k = 0; k < a.getNumColumns(); ++k)
    {
        EXPECT_EQ (a.getColumn (k).low, b.getColumn (k).low) << k;
        EXPECT_EQ (a.getColumn (k).high, b.getColumn (k).high) << k;
        EXPECT_EQ (a.getColumn (k).numPoints, b.getColumn (k).numPoints) << k;
    }
}

TEST (ColumnEnvelope, PointsFarOutsideThePlotAreCutOff)
{
    ColumnEnvelope e;
    e.reset (0, 4);

    // From far left to far right through the plot: a line y = x cut to the four columns.
    EXPECT_TRUE (e.add (-1.0e30f, -1.0e30f));
    EXPECT_TRUE (e.add (-2.0f, -2.0f));
    EXPECT_TRUE (e.add (6.0f, 6.0f));
    EXPECT_TRUE (e.add (1.0e30f, 1.0e30f));

    // No point lies inside columns 0 to 3, so every count stays 0, yet the segment from (−2, −2)
    // to (6, 6) crosses them all: column k runs from k to k + 1. The points at ±1e30 must not
    // disturb that.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (e.getColumn (k).numPoints, 0);
        EXPECT_FLOAT_EQ (e.getColumn (k).low, (float) k);
        EXPECT_FLOAT_EQ (e.getColumn (k).high, (float) k + 1.0f);
    }
}

// The bulk path for curves mapped to pixels by a scale and an offset per axis must leave exactly
// the envelope that adding each mapped point in turn leaves, whatever the curve holds: dense runs
// inside columns, points on borders, holes, a step back, a mirrored y axis, columns cut off.
TEST (ColumnEnvelope, MappedCurveGivesTheEnvelopeOfItsPointsAddedOneByOne)
{
    // The shared cases, plus three more that the bulk path must handle point for point.
    auto cases = curves();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    Curve holed = cases[0].curve;

    // Every 613th point gets a NaN or an infinite y in turn, and every 1409th from index 7 gets a
    // NaN x.
    for (size_t i = 0; i < holed.size(); i += 613)
        holed[i].y = (i / 613) % 2 == 0 ? nan : inf;

    for (size_t i = 7; i < holed.size(); i += 1409)
        holed[i].x = nan;

    cases.push_back ({ "holes", holed });

    Curve goingBack = cases[0].curve;
    // One point halfway along steps 3 px back, which ends the envelope there.
    goingBack[goingBack.size() / 2].x -= 3.0f;
    cases.push_back ({ "going back", goingBack });

    // Whole-pixel x: every few points lie on a column border.
    cases.push_back ({ "points on borders", make (2000, [] (int i) { return (float) (i / 25); },
                                                  [] (int i) { return (float) ((i * 37) % 50); }) });

    // The pixel position is p.x · scaleX + offsetX, and likewise for y; addMapped applies this
    // mapping in bulk.
    struct Mapping { float scaleX, offsetX, scaleY, offsetY; };
    const Mapping mappings[] = { { 1.0f, 0.0f, 1.0f, 0.0f },
                                 { 0.75f, 3.25f, -1.0f, 50.0f },     // y mirrored, as the viewport's
                                 { 2.5f, -60.0f, 0.5f, 10.0f } };    // zoomed in: much of it cut off

    for (const auto& c : cases)
    {
        for (const auto& m : mappings)
        {
            ColumnEnvelope byPoint, mapped;
            byPoint.reset (-margin, plotWidth + 2 * margin);
            mapped.reset (-margin, plotWidth + 2 * margin);
            // addMapped's result must equal what the last single add returned. A refused step
            // refuses every later point, so for going back this is false.
            bool lastAdded = true;

            for (auto p : c.curve)
                lastAdded = byPoint.add (p.x * m.scaleX + m.offsetX, p.y * m.scaleY + m.offsetY);

            EXPECT_EQ (mapped.addMapped (c.curve.data(), c.curve.size(), m.scaleX, m.offsetX, m.scaleY, m.offsetY), lastAdded) << c.name;

            for (int k = 0; k < byPoint.getNumColumns(); ++k)
            {
                const auto& a = byPoint.getColumn (k);
                const auto& b = mapped.getColumn (k);
                const auto where = c.name + ", scale x " + std::to_string (m.scaleX) + ", column " + std::to_string (k);

                ASSERT_EQ (a.numPoints, b.numPoints) << where;
                ASSERT_EQ (a.low > a.high, b.low > b.high) << where;

                if (a.low > a.high)
                    continue;

                EXPECT_EQ (a.low, b.low) << where;
                EXPECT_EQ (a.high, b.high) << where;
                // Beyond ranges and counts, these must also agree: where each extreme lies, the
                // entry, exit and last points, and which extreme came first. Only the order
                // between lowOrder and highOrder is compared, not their values.
                EXPECT_EQ (a.lowest.x, b.lowest.x) << where;
                EXPECT_EQ (a.highest.x, b.highest.x) << where;
                EXPECT_EQ (a.entry.x, b.entry.x) << where;
                EXPECT_EQ (a.entry.y, b.entry.y) << where;
                EXPECT_EQ (a.exit.x, b.exit.x) << where;
                EXPECT_EQ (a.exit.y, b.exit.y) << where;
                EXPECT_EQ (a.lastPoint.x, b.lastPoint.x) << where;
                EXPECT_EQ (a.lowOrder < a.highOrder, b.lowOrder < b.highOrder) << where;
            }

            std::vector<analysis::CurvePoint> stripA, stripB;
            byPoint.appendStrip (stripA);
            mapped.appendStrip (stripB);
            // The strips drawn from both envelopes must agree exactly, vertex for vertex.
            ASSERT_EQ (stripA.size(), stripB.size()) << c.name;

            for (size_t i = 0; i < stripA.size(); ++i)
            {
                EXPECT_EQ (stripA[i].x, stripB[i].x) << c.name << " vertex " << i;
                EXPECT_EQ (stripA[i].y, stripB[i].y) << c.name << " vertex " << i;
            }
        }
    }
}
