/*
 * Tests that HarmonicCurves plots spectra and stepped sweeps where they belong. computeSpectrum
 * gives one point per bin from 1 to N/2 − 1, and the test reads back bin peaks in dB.
 * computeSteppedSweep gives one point per step frequency. Each test turns points back into Hz and
 * dB through the matching axes object.
 */
#include "fft/FFTReal.h"
#include "analysis/HarmonicCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace analysis;

TEST (HarmonicCurves, SineOnABinReadsItsPeakLevelAtItsFrequency)
{
    const int N = 16384;
    const float fs = 44100.0f;
    const double pi = 3.141592653589793;

    for (double amplitude : { 1.0, 0.1, 0.001 })
    {
        std::vector<double> block ((size_t) N), spectrum ((size_t) N);

        for (int n = 0; n < N; ++n)
            block[(size_t) n] = amplitude * std::sin (2.0 * pi * 371 * n / N) + 0.5 * amplitude * std::sin (2.0 * pi * 1113 * n / N);

        FFTReal<double> fft (N);
        fft.transform (spectrum.data(), block.data());

        Curve curve;
        HarmonicCurves::computeSpectrum (spectrum.data(), N, fs, true, curve);
        ASSERT_EQ ((int) curve.size(), N / 2 - 1);

        const auto axes = HarmonicCurves::axes (fs, false);
        // Curve index k − 1 holds bin k, so index 370 is bin 371, at about 998.6 Hz.
        float x = curve[370].x, y = curve[370].y;
        axes.toAxisValues (x, y);
        EXPECT_NEAR (x, 371.0 * fs / N, 0.2);
        // The sine's amplitude reads as its level: 1, 0.1 and 0.001 give 0, −20 and −60 dB.
        EXPECT_NEAR (y, 20.0 * std::log10 (amplitude), 1e-4);

        // The third harmonic 6 dB lower; empty bins at the floor far below the plot.
        EXPECT_NEAR (axes.y.toAxis (curve[1112].y), 20.0 * std::log10 (0.5 * amplitude), 1e-4);
        // Bin 501 holds no tone.
        EXPECT_LT (axes.y.toAxis (curve[500].y), -250.0);
    }
}

TEST (HarmonicCurves, BinsBelowTwentyHertzFallLeftOfThePlot)
{
    const int N = 16384;
    std::vector<double> spectrum ((size_t) N, 0.0);
    Curve curve;
    HarmonicCurves::computeSpectrum (spectrum.data(), N, 44100.0f, true, curve);

    // Bin 7 ≈ 18.8 Hz, bin 8 ≈ 21.5 Hz.
    EXPECT_LT (curve[6].x, -1.0f);
    EXPECT_GT (curve[7].x, -1.0f);
    // The last point, bin N/2 − 1, lands on the right edge.
    EXPECT_NEAR (curve.back().x, 1.0f, 1e-6f);

    // Bin 1 of the first curve sits on the 1e−10 floor (−200 dB, the bottom edge).
    EXPECT_NEAR (curve[0].y, -1.0f, 1e-5f);
}

TEST (HarmonicCurves, SteppedSweepPlacesEachStepAtItsFrequencyAndValue)
{
    const float fs = 48000.0f;
    const float frequencies[] = { 20.0f, 200.0f, 2000.0f, 24000.0f };
    const float values[] = { -10.0f, 0.0f, 10.0f };

    Curve curve;
    HarmonicCurves::computeSteppedSweep (frequencies, 4, values, 3, fs, true, curve);
    // There are four frequencies but only three values, and the curve still gets one point per
    // frequency.
    ASSERT_EQ (curve.size(), 4u);

    const auto axes = HarmonicCurves::axes (fs, true);
    const float expectedValues[] = { -10.0f, 0.0f, 10.0f, 0.0f };   // a missing value reads 0

    for (int i = 0; i < 4; ++i)
    {
        float x = curve[(size_t) i].x, y = curve[(size_t) i].y;
        axes.toAxisValues (x, y);
        // 24000 Hz is fs/2, the top step. The tolerance scales with frequency because the axis is
        // logarithmic.
        EXPECT_NEAR (x, frequencies[i], 1e-3f * frequencies[i]);
        EXPECT_NEAR (y, expectedValues[i], 1e-4f);
    }

    // −500 dB marks a step not measured yet: far below the THD axis.
    const float unmeasured[] = { -500.0f };
    HarmonicCurves::computeSteppedSweep (frequencies, 1, unmeasured, 1, fs, false, curve);
    // The value is not clamped into −1…1, so the point is placed at −4.
    EXPECT_NEAR (curve[0].y, -4.0f, 1e-6f);
}
