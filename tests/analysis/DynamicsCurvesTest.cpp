/*
 * Tests that DynamicsCurves turns measurements into plot curves. A ramp of measured output levels,
 * one per input step, becomes a transfer curve in −1…1 plot units. A ring of envelope samples
 * covering one cycle becomes an attack/release curve, read from where the bursts start once the
 * processor's latency is allowed for. Each test builds its input by hand, computes the curve, and
 * converts the points back with the axes object before comparing them in dB or seconds.
 */
#include "analysis/DynamicsCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace analysis;

TEST (DynamicsCurves, RampOfAUnityPathLiesOnTheDiagonal)
{
    // Defaults: −100 … 0 dB in 1 dB steps, 101 levels.
    std::vector<float> levels (101);

    for (int i = 0; i < 101; ++i)
        levels[(size_t) i] = -100.0f + i;

    Curve curve;
    // The level count and the point count are both 101 here, so every point has a measured level.
    DynamicsCurves::computeRamp (levels.data(), 101, 101, -100.0f, 0.0f, 1.0f, curve);
    ASSERT_EQ (curve.size(), 101u);
    EXPECT_NEAR (curve.front().x, -1.0f, 1e-6f);
    EXPECT_NEAR (curve.back().x, 1.0f, 1e-6f);

    // Input and output share the same −100…0 dB range, so an output equal to its input maps to x
    // equal to y.
    for (auto p : curve)
        ASSERT_NEAR (p.x, p.y, 1e-6f);
}

TEST (DynamicsCurves, RampOfACompressorBendsAboveItsThreshold)
{
    // 4:1 above −20 dB, measured in 2 dB steps from −60 to 0 dB.
    const float minimum = -60.0f, maximum = 0.0f, step = 2.0f;
    // (0 − (−60)) / 2 + 1 = 31 steps, with both ends included.
    const int count = (int) ((maximum - minimum) / step) + 1;
    std::vector<float> levels ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const float in = minimum + i * step;
        // Above −20 dB the excess is divided by 4, so at 0 dB in, the output is −20 + 20/4 = −15
        // dB, which is the value checked below.
        levels[(size_t) i] = in <= -20.0f ? in : -20.0f + (in + 20.0f) / 4.0f;
    }

    Curve curve;
    DynamicsCurves::computeRamp (levels.data(), count, count, minimum, maximum, step, curve);
    const auto axes = DynamicsCurves::rampAxes (minimum, maximum);

    float x = curve.back().x, y = curve.back().y;
    axes.toAxisValues (x, y);
    EXPECT_NEAR (x, 0.0f, 1e-4f);
    EXPECT_NEAR (y, -15.0f, 1e-4f);

    // Steps not measured (fewer levels than points) read 0 dB.
    DynamicsCurves::computeRamp (levels.data(), 3, count, minimum, maximum, step, curve);
    EXPECT_NEAR (axes.y.toAxis (curve[3].y), 0.0, 1e-4);
}

TEST (DynamicsCurves, AttackReleaseShowsTheBurstsFromTheirStartAsTheyLeaveTheProcessor)
{
    // 2 s pre-roll, bursts of 1, 2, 1 s at −20, 0, −20 dB through a gain of ½ delayed by 512 samples.
    const float fs = 44100.0f, preRoll = 2.0f, t1 = 1.0f, t2 = 2.0f, t3 = 1.0f;
    const int latency = 512;
    // One cycle is pre-roll plus all three bursts: 6 s × 44100 = 264600 samples.
    const int ringLength = (int) ((t1 + preRoll + t2 + t3) * fs);
    const int preRollSamples = (int) (preRoll * fs);

    auto burstLevel = [&] (int n)   // the input's envelope at cycle sample n
    {
        const double t = n / (double) fs;

        if (t < preRoll)                 return 0.0;
        if (t < preRoll + t1)            return 0.1;
        if (t < preRoll + t1 + t2)       return 1.0;
        return 0.1;
    };

    std::vector<double> ring ((size_t) ringLength);

    for (int n = 0; n < ringLength; ++n)
        ring[(size_t) n] = 0.5 * burstLevel ((n - latency + ringLength) % ringLength);

    const int points = DynamicsCurves::getNumAttackReleasePoints (ringLength, preRoll, t1, t2, t3);
    // 4 s of bursts × 44100 = 176400, so the pre-roll adds no points.
    EXPECT_EQ (points, 176400);

    const auto axes = DynamicsCurves::attackReleaseAxes (t1, t2, t3, 0.0f);
    Curve curve;
    DynamicsCurves::computeAttackRelease (ring.data(), ringLength, latency, preRoll, fs, points, axes, curve);
    ASSERT_EQ ((int) curve.size(), points);

    // These are the first and last samples of each burst. For example, 44100 + 88200 − 1 = 132299
    // is the last loud sample.
    for (int i : { 0, 44099, 44100, 132299, 132300, 176399 })
    {
        float x = curve[(size_t) i].x, y = curve[(size_t) i].y;
        axes.toAxisValues (x, y);
        // Point i should sit at i·4/176399 s, which puts the first point at 0 s and the last at t1
        // + t2 + t3 = 4 s.
        EXPECT_NEAR (x, i / (double) fs * 4.0 * 44100.0 / 176399.0, 1e-4) << i;
        EXPECT_NEAR (y, 0.5 * burstLevel (preRollSamples + i), 1e-6) << i;
    }
}

TEST (DynamicsCurves, AttackReleaseDegenerateInputsGiveNoPoints)
{
    // An empty ring, a zero total burst time and a negative burst time each give no points.
    EXPECT_EQ (DynamicsCurves::getNumAttackReleasePoints (0, 2.0f, 1.0f, 2.0f, 1.0f), 0);
    EXPECT_EQ (DynamicsCurves::getNumAttackReleasePoints (1000, 2.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ (DynamicsCurves::getNumAttackReleasePoints (1000, 0.0f, -1.0f, 0.5f, 0.5f), 0);

    Curve curve (5);
    // The curve starts with 5 points, so an empty result shows that old points are cleared.
    DynamicsCurves::computeAttackRelease (nullptr, 0, 0, 2.0f, 44100.0f, 10, DynamicsCurves::attackReleaseAxes (1, 2, 1, 0), curve);
    EXPECT_TRUE (curve.empty());

    // A single point sits on the left edge.
    const double ring[] = { 0.25 };
    DynamicsCurves::computeAttackRelease (ring, 1, 0, 0.0f, 44100.0f, 1, DynamicsCurves::attackReleaseAxes (1, 2, 1, 0), curve);
    ASSERT_EQ (curve.size(), 1u);
    EXPECT_EQ (curve[0].x, -1.0f);
}
