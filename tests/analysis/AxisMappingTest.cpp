/*
 * Checks, for every view, the mapping between normalised plot coordinates (−1 to 1 on each axis)
 * and axis values. Each view's axes must send the corners (−1, −1) and (1, 1) to the edge values
 * listed with it. Each axis' toAxis and toNormalised must undo each other, also beyond the edges.
 * The linear and logarithmic mappings are then checked at hand-computed points, and a graph area's
 * pixels are converted to axis values and back.
 */
#include "analysis/AxisMapping.h"
#include "analysis/DynamicsCurves.h"
#include "analysis/HammersteinModel.h"
#include "analysis/HarmonicCurves.h"
#include "analysis/LinearCurves.h"
#include "analysis/PerformanceRange.h"
#include "analysis/ScopeCurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analysis;

namespace
{
    struct AxesCase
    {
        const char* name;
        PlotAxes axes;
        double left, right, bottom, top;   // axis values at the plot edges, from their definitions
    };

    // Builds a range over just the two given times.
    PerformanceRange rangeOf (double lo, double hi)
    {
        PerformanceRange r;
        const double times[] = { lo, hi };
        r.include (times, 2);
        return r;
    }
}

TEST (AxisMapping, EveryViewsAxesHitTheirEdgesAndRoundTrip)
{
    const double pi = 3.141592653589793;

    // Some expected edges can be worked out: 16384 / 44.1 is the block length in milliseconds
    // (371.52 ms, also the scope's right edge). −20 dB is a factor of 0.1, so the attack/release y
    // edges shrink from ±1.1 to ±0.11. The edges 0.35 and 2.15 lie a tenth of the 1.5 ms span
    // outside 0.5 and 2.
    const AxesCase cases[] = {
        { "linear magnitude, impulse", LinearCurves::magnitudeAxes (16384, 44100.0f, false, 10.0f), 22050.0 / 8191.0, 22050.0, -10.0, 10.0 },
        { "linear magnitude, noise",   LinearCurves::magnitudeAxes (32768, 48000.0f, true, 10.0f),  24000.0 / 16383.0, 24000.0, -80.0, 0.0 },
        { "linear phase",              LinearCurves::phaseAxes (16384, 44100.0f),                   22050.0 / 8191.0, 22050.0, -pi, pi },
        { "impulse response",          LinearCurves::impulseAxes (16384, 44100.0f),                 0.0, 16384.0 / 44.1, -1.0, 1.0 },
        { "harmonic spectrum",         HarmonicCurves::axes (96000.0f, false),                      20.0, 48000.0, -200.0, 0.0 },
        { "gain over frequency",       HarmonicCurves::axes (44100.0f, true),                       20.0, 22050.0, -10.0, 10.0 },
        { "Hammerstein",               HammersteinModel::axes (44100.0f),                           3.0 * 22050.0 / 4095.0, 22050.0, -120.0, 0.0 },
        { "scope time",                ScopeCurves::timeAxes (16384, 44100.0f),                     0.0, 371.5192743764172, -1.0, 1.0 },
        { "waveshape",                 ScopeCurves::waveshapeAxes(),                                -1.0, 1.0, -1.0, 1.0 },
        { "dynamics ramp",             DynamicsCurves::rampAxes (-100.0f, 0.0f),                    -100.0, 0.0, -100.0, 0.0 },
        { "attack/release at 0 dB",    DynamicsCurves::attackReleaseAxes (1.0f, 2.0f, 1.0f, 0.0f),  0.0, 4.0, -1.1, 1.1 },
        { "attack/release at -20 dB",  DynamicsCurves::attackReleaseAxes (1.0f, 2.0f, 1.0f, -20.0f), 0.0, 4.0, -0.11, 0.11 },
        { "performance, equal times",  rangeOf (5.0, 5.0).axes (16384),                             81.0, 16384.0, 4.0, 16.0 },
        { "performance, 0.5 to 2 ms",  rangeOf (0.5, 2.0).axes (65536),                             327.0, 65536.0, 0.35, 2.15 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float x = -1.0f, y = -1.0f;
        c.axes.toAxisValues (x, y);
        // Edge values come back through float, so tolerances are relative 1e-5, and never tighter
        // than 1e-5 absolute.
        EXPECT_NEAR (x, c.left, 1e-5 * std::max (1.0, std::abs (c.left)));
        EXPECT_NEAR (y, c.bottom, 1e-5 * std::max (1.0, std::abs (c.bottom)));

        x = 1.0f, y = 1.0f;
        c.axes.toAxisValues (x, y);
        EXPECT_NEAR (x, c.right, 1e-5 * std::max (1.0, std::abs (c.right)));
        EXPECT_NEAR (y, c.top, 1e-5 * std::max (1.0, std::abs (c.top)));

        // Round trips stay in double and include points beyond ±1, so each mapping must extend
        // past its edges and invert there too.
        for (double n : { -1.3, -1.0, -0.5, 0.0, 0.25, 0.999, 1.0, 1.7 })
        {
            EXPECT_NEAR (c.axes.x.toNormalised (c.axes.x.toAxis (n)), n, 1e-12);
            EXPECT_NEAR (c.axes.y.toNormalised (c.axes.y.toAxis (n)), n, 1e-12);
        }
    }
}

TEST (AxisMapping, LogarithmicAxisPutsDecadesAtEqualSteps)
{
    const auto axis = AxisMapping::logarithmic (10.0, 100000.0);

    // Four decades across two units: one decade per half unit.
    EXPECT_NEAR (axis.toNormalised (10.0), -1.0, 1e-12);
    EXPECT_NEAR (axis.toNormalised (100.0), -0.5, 1e-12);
    EXPECT_NEAR (axis.toNormalised (1000.0), 0.0, 1e-12);
    EXPECT_NEAR (axis.toNormalised (10000.0), 0.5, 1e-12);
    // Normalised 0.25 lies halfway between the 1000 and 10000 steps, which on a log scale is their
    // geometric mean, about 3162.3.
    EXPECT_NEAR (axis.toAxis (0.25), std::sqrt (1000.0 * 10000.0), 1e-9);
}

TEST (AxisMapping, LinearAxisIsAffine)
{
    const auto axis = AxisMapping::linear (-80.0, 0.0);
    EXPECT_DOUBLE_EQ (axis.toNormalised (-40.0), 0.0);
    // −100 dB is 20 dB below the −80 edge, a quarter of the 80 dB span. The span maps to 2
    // normalised units, so the result is −1 − 0.5.
    EXPECT_DOUBLE_EQ (axis.toNormalised (-100.0), -1.5);
    // 0.5 is three quarters up the span: −80 + 0.75 · 80.
    EXPECT_DOUBLE_EQ (axis.toAxis (0.5), -20.0);
}

TEST (AxisMapping, PixelsOfTheGraphAreaMapToTheAxes)
{
    // Graph area at (60, 50), 900 × 650: the left edge is the axis' lowest value, the top
    // edge (smallest y) its highest.
    const auto axes = HarmonicCurves::axes (44100.0f, false);

    struct Case { float px, py; double hz, dB; };
    // The centre pixel (510, 375) maps to the geometric mean of 20 and 22050 Hz and to −100 dB,
    // halfway up −200 to 0. The last case is a quarter across and three quarters down, so a
    // quarter of the log span and −150 dB.
    const Case cases[] = {
        { 60.0f, 700.0f, 20.0, -200.0 },
        { 960.0f, 50.0f, 22050.0, 0.0 },
        { 510.0f, 375.0f, std::sqrt (20.0 * 22050.0), -100.0 },
        { 60.0f + 900.0f * 0.25f, 50.0f + 650.0f * 0.75f, 20.0 * std::pow (22050.0 / 20.0, 0.25), -150.0 },
    };

    for (const auto& c : cases)
    {
        float x = c.px, y = c.py;
        // Converts in place, pixels in and axis values out.
        axes.pixelToAxisValues (x, y, 60.0f, 50.0f, 900.0f, 650.0f);
        EXPECT_NEAR (x, c.hz, 1e-4 * c.hz);
        EXPECT_NEAR (y, c.dB, 1e-3);

        // The per-axis inverses must land back on the same pixels.
        EXPECT_NEAR (axes.xValueToPixel (c.hz, 60.0f, 900.0f), c.px, 1e-3f);
        EXPECT_NEAR (axes.yValueToPixel (c.dB, 50.0f, 650.0f), c.py, 1e-3f);
    }
}
