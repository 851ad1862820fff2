/*
 * Checks ScopeCurves. computeTime turns a block into one point per sample, and its time axes read
 * as milliseconds at a sample rate. computeWaveshape pairs each input sample with an output sample
 * at a given offset and orders the points by input level, keeping sample order among equal levels.
 * A memoryless shaper delayed by exactly that offset therefore traces its transfer curve. Blocks
 * hold whole periods and delays wrap circularly, so any offset pairs samples without an edge. The
 * same order vector is passed to every waveshape call in a test.
 */
#include "analysis/ScopeCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace analysis;

namespace
{
    constexpr double pi = 3.141592653589793;

    // A whole number of periods per block makes the block wrap seamlessly, which the circular
    // delay below relies on.
    std::vector<double> sine (int N, int periods, double amplitude)
    {
        std::vector<double> x ((size_t) N);

        for (int n = 0; n < N; ++n)
            x[(size_t) n] = amplitude * std::sin (2.0 * pi * periods * n / N);

        return x;
    }

    // out[n] = f(in[n − latency]), circularly (whole periods per block).
    std::vector<double> delayedShape (const std::vector<double>& in, int latency, double (*f) (double))
    {
        const int N = (int) in.size();
        std::vector<double> out ((size_t) N);

        // Adding N keeps the index non-negative for any latency up to N: latency 1000 at n = 0
        // reads in[3096].
        for (int n = 0; n < N; ++n)
            out[(size_t) n] = f (in[(size_t) ((n - latency + N) % N)]);

        return out;
    }

    double passThrough (double v)   { return v; }
    // Odd and rising, so sorting by input keeps the shaped values in order too.
    double saturate (double v)      { return std::tanh (3.0 * v); }
}

TEST (ScopeCurves, TimeCurveIsTheBlockOverItsDuration)
{
    const int N = 16384;
    const auto x = sine (N, 371, 0.8);

    Curve curve;
    ScopeCurves::computeTime (x.data(), N, curve);
    ASSERT_EQ ((int) curve.size(), N);

    const auto axes = ScopeCurves::timeAxes (N, 44100.0f);

    for (int n : { 0, 100, 8192, 16383 })
    {
        float t = curve[(size_t) n].x, v = curve[(size_t) n].y;
        axes.toAxisValues (t, v);
        // Time comes out in ms as n / 44.1, so n = 8192 lies at about 185.8 ms.
        EXPECT_NEAR (t, n / 44.1, 1e-3);
        EXPECT_NEAR (v, x[(size_t) n], 1e-6);
    }
}

TEST (ScopeCurves, WaveshapeTracesTheTransferCurveWhenTheOffsetMatchesTheLatency)
{
    const int N = 4096;
    const auto in = sine (N, 7, 0.9);
    std::vector<int> order;

    struct Case { const char* name; int latency; double (*f) (double); };
    const Case cases[] = { { "pass-through", 64, passThrough }, { "saturation", 0, saturate }, { "saturation, late", 1000, saturate } };

    for (const auto& c : cases)
    {
        const auto out = delayedShape (in, c.latency, c.f);
        Curve curve;
        // With the offset equal to the delay, each in[n] meets the output shaped from it, so every
        // point must sit on f.
        ScopeCurves::computeWaveshape (in.data(), out.data(), N, c.latency, order, curve);
        ASSERT_EQ ((int) curve.size(), N) << c.name;

        for (size_t i = 0; i < curve.size(); ++i)
        {
            ASSERT_NEAR (curve[i].y, c.f (curve[i].x), 1e-6) << c.name << " point " << i;

            if (i > 0)
            {
                ASSERT_LE (curve[i - 1].x, curve[i].x) << c.name;
            }
        }

        // After sorting, the samples nearest the sine's troughs and peaks sit at the ends, within
        // 1e-4 of ∓0.9.
        EXPECT_NEAR (curve.front().x, -0.9f, 1e-4f);
        EXPECT_NEAR (curve.back().x, 0.9f, 1e-4f);
    }
}

TEST (ScopeCurves, WrongOffsetOpensTheCurve)
{
    const int N = 4096;
    const auto in = sine (N, 7, 0.9);
    const auto out = delayedShape (in, 64, passThrough);
    std::vector<int> order;
    Curve curve;
    // Offset 0 against a 64-sample delay pairs in[n] with in[n − 64], so the points spread off the
    // diagonal.
    ScopeCurves::computeWaveshape (in.data(), out.data(), N, 0, order, curve);

    double widest = 0.0;

    for (auto p : curve)
        widest = std::max (widest, (double) std::abs (p.y - p.x));

    // Lag 64 of a 585-sample period: the ellipse is 2·0.9·sin(π·64/585.14) wide along the diagonal.
    EXPECT_NEAR (widest, 2.0 * 0.9 * std::sin (pi * 64.0 * 7.0 / N), 0.01);
}

TEST (ScopeCurves, EqualInputsKeepTheirSampleOrder)
{
    // Ties keep sample order: −0.5 at samples 1 and 3 gives 2, 4; 0.0 at sample 4 gives 5; 0.5 at
    // samples 0, 2 and 5 gives 1, 3, 6.
    const double in[] = { 0.5, -0.5, 0.5, -0.5, 0.0, 0.5 };
    const double out[] = { 1, 2, 3, 4, 5, 6 };
    std::vector<int> order;
    Curve curve;
    ScopeCurves::computeWaveshape (in, out, 6, 0, order, curve);

    const float expectedY[] = { 2, 4, 5, 1, 3, 6 };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (curve[(size_t) i].y, expectedY[i]) << i;

    // Many ties, enough for the sort to partition rather than insert.
    std::vector<double> levels (300), indices (300);

    for (int n = 0; n < 300; ++n)
    {
        // (n·7) % 5 − 2 cycles through the five levels −2 to 2, sixty samples each. y carries the
        // sample index, so within a tie it must rise.
        levels[(size_t) n] = (n * 7) % 5 - 2;
        indices[(size_t) n] = n;
    }

    ScopeCurves::computeWaveshape (levels.data(), indices.data(), 300, 0, order, curve);

    for (size_t i = 1; i < curve.size(); ++i)
        if (curve[i - 1].x == curve[i].x)
            ASSERT_LT (curve[i - 1].y, curve[i].y) << i;

    // An offset past the end continues at the start of the block.
    ScopeCurves::computeWaveshape (in, out, 6, 2, order, curve);
    ASSERT_EQ (curve.size(), 6u);
    // Offset 2 pairs in[n] with out[(n + 2) % 6]: in[4] = 0 takes out[0] = 1, and in[5] = 0.5
    // takes out[1] = 2.
    const float shiftedY[] = { 4, 6, 1, 3, 5, 2 };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (curve[(size_t) i].y, shiftedY[i]) << i;
}

TEST (ScopeCurves, WaveshapeAxisIsTheInputLevel)
{
    float x = 0.5f, y = -0.25f;
    // The waveshape axes pass both values through unchanged: input level across, output level up.
    ScopeCurves::waveshapeAxes().toAxisValues (x, y);
    EXPECT_EQ (x, 0.5f);
    EXPECT_EQ (y, -0.25f);
}
