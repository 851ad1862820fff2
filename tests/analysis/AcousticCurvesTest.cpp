// Group delay, fractional-octave smoothing and the cumulative spectral decay against closed
// forms: a first-order all-pass, a pure delay, a comb (direct plus delayed), a complex
// one-pole resonator, all simulated here.

#include "fft/FFTReal.h"
#include "analysis/FractionalOctaveSmoothing.h"
#include "analysis/GroupDelay.h"
#include "analysis/LinearCurves.h"
#include "analysis/SpectralDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace analysis;
using Width = FractionalOctaveSmoothing::Width;

namespace
{
    constexpr double pi = 3.141592653589793;

    std::vector<double> spectrumOf (const std::vector<double>& block)
    {
        FFTReal<double> fft ((long) block.size());
        std::vector<double> spectrum (block.size());
        fft.transform (spectrum.data(), block.data());
        return spectrum;
    }

    /** Impulse response of H(z) = (a + z⁻¹)/(1 + a·z⁻¹), run as its difference equation. */
    std::vector<double> allPass (double a, int n, int delay = 0)
    {
        std::vector<double> h ((size_t) n, 0.0);
        double x1 = 0.0, y1 = 0.0;

        for (int i = 0; i < n - delay; ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            const double y = a * x + x1 - a * y1;
            h[(size_t) (i + delay)] = y;
            x1 = x;
            y1 = y;
        }

        return h;
    }

    double allPassDelay (double a, double omega)
    {
        return (1.0 - a * a) / (1.0 + 2.0 * a * std::cos (omega) + a * a);
    }
}

//==============================================================================
TEST (GroupDelay, FirstOrderAllPassMatchesItsClosedFormFrom20HzTo20kHz)
{
    const int n = 16384;
    const double fs = 44100.0;

    for (double a : { 0.5, -0.5, -0.9, 0.8 })
    {
        SCOPED_TRACE ("a = " + std::to_string (a));
        const auto h = allPass (a, n);
        const auto spectrum = spectrumOf (h);

        GroupDelay groupDelay (n);
        std::vector<double> delays;
        groupDelay.compute (h.data(), spectrum.data(), 0.0, delays);
        ASSERT_EQ ((int) delays.size(), n / 2 - 1);

        double worst = 0.0;

        for (int k = 1; k < n / 2; ++k)
        {
            const double f = k * fs / n;

            if (f < 20.0 || f > 20000.0)
                continue;

            const double expected = allPassDelay (a, 2.0 * pi * k / n);
            worst = std::max (worst, std::abs (delays[(size_t) (k - 1)] / expected - 1.0));
        }

        EXPECT_LT (worst, 0.005);
    }
}

TEST (GroupDelay, PureDelayIsFlatAtItsDelayAndZeroWithTheLatencyRemoved)
{
    const int n = 8192;

    for (int d : { 0, 1, 64, 1000 })
    {
        std::vector<double> h ((size_t) n, 0.0);
        h[(size_t) d] = 1.0;
        const auto spectrum = spectrumOf (h);
        GroupDelay groupDelay (n);
        std::vector<double> raw, removed;
        groupDelay.compute (h.data(), spectrum.data(), 0.0, raw);
        groupDelay.compute (h.data(), spectrum.data(), (double) d, removed);

        for (size_t i = 0; i < raw.size(); ++i)
        {
            ASSERT_NEAR (raw[i], d, 1e-6) << "bin " << i + 1;
            ASSERT_NEAR (removed[i], 0.0, 1e-6) << "bin " << i + 1;
        }
    }
}

TEST (GroupDelay, BinsWithoutEnergyAreUndefinedNotMadeUp)
{
    // h = δ[n] + δ[n − 2]: a zero of H at a quarter of the rate (bin N/4) and nowhere else.
    const int n = 4096;
    std::vector<double> h ((size_t) n, 0.0);
    h[0] = 1.0;
    h[2] = 1.0;
    const auto spectrum = spectrumOf (h);
    GroupDelay groupDelay (n);
    std::vector<double> delays;
    groupDelay.compute (h.data(), spectrum.data(), 0.0, delays);

    EXPECT_TRUE (std::isnan (delays[(size_t) (n / 4 - 1)]));
    // Elsewhere the symmetric pair delays by exactly one sample.
    EXPECT_NEAR (delays[(size_t) (n / 8 - 1)], 1.0, 1e-9);
    EXPECT_NEAR (delays[(size_t) (3 * n / 8 - 1)], 1.0, 1e-9);

    // Silence has no group delay at all.
    std::vector<double> silence ((size_t) n, 0.0);
    groupDelay.compute (silence.data(), spectrumOf (silence).data(), 0.0, delays);

    for (auto d : delays)
        ASSERT_TRUE (std::isnan (d));
}

TEST (GroupDelay, CurveIsInMillisecondsWithHolesWhereUndefined)
{
    const int n = 4096;
    const float fs = 48000.0f;
    std::vector<double> delays ((size_t) (n / 2 - 1), 48.0);
    delays[10] = std::nan ("");
    LinearCurves::Workspace workspace;
    Curve curve;
    LinearCurves::computeGroupDelay (delays, n, fs, Width::none, workspace, curve);
    const auto axes = LinearCurves::groupDelayAxes (n, fs);

    EXPECT_NEAR (axes.y.toAxis (curve[0].y), 1.0, 1e-5);   // 48 samples at 48 kHz
    EXPECT_TRUE (std::isnan (curve[10].y));

    // Smoothing bridges a single hole with the mean of its defined neighbours.
    LinearCurves::computeGroupDelay (delays, n, fs, Width::octave3, workspace, curve);
    EXPECT_NEAR (axes.y.toAxis (curve[10].y), 1.0, 1e-5);
}

//==============================================================================
TEST (FractionalOctaveSmoothing, FlatStaysFlatForEveryWidth)
{
    const int numBins = 8191;
    std::vector<double> flat ((size_t) numBins, 0.25), smoothed, sums;

    for (auto width : FractionalOctaveSmoothing::getAllWidths())
    {
        FractionalOctaveSmoothing::smooth (flat.data(), numBins, 1, 44100.0 / 16384, width, smoothed, sums);

        for (int j = 0; j < numBins; ++j)
            ASSERT_NEAR (smoothed[(size_t) j], 0.25, 1e-12) << FractionalOctaveSmoothing::getName (width) << " bin " << j + 1;
    }
}

TEST (FractionalOctaveSmoothing, ThirdOctaveOfACombIsTheClosedFormBandMean)
{
    // h = δ[n] + g·δ[n − D]: |H|² = 1 + g² + 2g·cos(ωD); its mean over f1 … f2 is
    // 1 + g² + 2g·(sin(2πf2D/fs) − sin(2πf1D/fs)) / (2π(f2 − f1)D/fs).
    const int n = 65536;
    const double fs = 48000.0, g = 0.7;
    const int d = 24;
    std::vector<double> h ((size_t) n, 0.0);
    h[0] = 1.0;
    h[(size_t) d] = g;
    const auto spectrum = spectrumOf (h);

    LinearCurves::Workspace workspace;
    Curve curve;
    LinearCurves::computeSmoothedMagnitude (spectrum.data(), n, (float) fs, false, 20.0f, Width::octave3, workspace, curve);
    const auto axes = LinearCurves::magnitudeAxes (n, (float) fs, false, 20.0f);

    double worstDb = 0.0;

    for (int k = 64; k < n / 2 - 1; k += 97)
    {
        const double f = k * fs / n;
        const double f1 = f * std::pow (2.0, -1.0 / 6.0), f2 = std::min (f * std::pow (2.0, 1.0 / 6.0), 0.5 * fs);

        if (f2 >= 0.5 * fs - 2.0 * fs / n)
            break;

        const double mean = 1.0 + g * g + 2.0 * g * (std::sin (2.0 * pi * f2 * d / fs) - std::sin (2.0 * pi * f1 * d / fs))
                                               / (2.0 * pi * (f2 - f1) * d / fs);
        const double expectedDb = 10.0 * std::log10 (mean);
        worstDb = std::max (worstDb, std::abs (axes.y.toAxis (curve[(size_t) (k - 1)].y) - expectedDb));
    }

    EXPECT_LT (worstDb, 0.01);
}

TEST (FractionalOctaveSmoothing, WidthAt1kHzMatchesTheOctaveFraction)
{
    // A single bin at 1 kHz spreads over every bin whose band reaches it: f·2^(±w/2) ∋ 1 kHz,
    // i.e. 1 kHz·2^(−w/2) … 1 kHz·2^(+w/2): w octaves wide.
    const int numBins = 32767;
    const double binHz = 48000.0 / 65536;
    const int centre = (int) std::lround (1000.0 / binHz);
    std::vector<double> spike ((size_t) numBins, 0.0), smoothed, sums;
    spike[(size_t) (centre - 1)] = 1.0;

    for (auto width : { Width::octave1, Width::octave3, Width::octave6, Width::octave12, Width::octave24, Width::variable })
    {
        FractionalOctaveSmoothing::smooth (spike.data(), numBins, 1, binHz, width, smoothed, sums);
        int first = -1, last = -1;

        for (int j = 0; j < numBins; ++j)
        {
            if (smoothed[(size_t) j] > 0.0)
            {
                if (first < 0)
                    first = j + 1;

                last = j + 1;
            }
        }

        const double expected = FractionalOctaveSmoothing::getOctaves (width, 1000.0);
        const double measured = std::log2 ((double) last / first);
        // The spike's bin is one bin wide: a bin more or less at each end.
        const double oneBin = 2.0 / (centre * std::log (2.0));
        EXPECT_NEAR (measured, expected, oneBin) << FractionalOctaveSmoothing::getName (width);
    }

    EXPECT_NEAR (FractionalOctaveSmoothing::getOctaves (Width::variable, 1000.0), 1.0 / 6.0, 1e-12);
    EXPECT_NEAR (FractionalOctaveSmoothing::getOctaves (Width::variable, 50.0), 1.0 / 48.0, 1e-12);
    EXPECT_NEAR (FractionalOctaveSmoothing::getOctaves (Width::variable, 15000.0), 1.0 / 3.0, 1e-12);
}

TEST (FractionalOctaveSmoothing, NamesRoundTrip)
{
    for (auto width : FractionalOctaveSmoothing::getAllWidths())
    {
        Width parsed = Width::none;
        ASSERT_TRUE (FractionalOctaveSmoothing::parse (FractionalOctaveSmoothing::getName (width), parsed));
        EXPECT_EQ (parsed, width);
    }

    Width parsed = Width::none;
    EXPECT_TRUE (FractionalOctaveSmoothing::parse ("3", parsed));
    EXPECT_EQ (parsed, Width::octave3);
    EXPECT_FALSE (FractionalOctaveSmoothing::parse ("1/5", parsed));
    EXPECT_FALSE (FractionalOctaveSmoothing::parse ("", parsed));
}

//==============================================================================
TEST (SpectralDecay, OnePoleResonatorFallsAtTheRateOfItsPole)
{
    // h[n] = Re{p^n}, p = r·e^(jθ): every slice starting m samples later is r^m times the
    // first, up to the mirror pole's small share, so the level near the resonance falls by
    // 20·log10 r dB per sample.
    const int n = 16384;
    const double fs = 48000.0, r = 0.999, theta = 2.0 * pi / 48.0;
    std::vector<double> h ((size_t) n, 0.0);
    const int start = 100;

    for (int i = start; i < n; ++i)
        h[(size_t) i] = std::pow (r, i - start) * std::cos ((i - start) * theta);

    SpectralDecay decay (n);
    SpectralDecay::Settings settings;
    std::vector<std::vector<double>> levels;
    std::vector<double> times, frequencies;
    decay.compute (h.data(), fs, settings, levels, times);
    SpectralDecay::getFrequencies (n, fs, frequencies);

    ASSERT_EQ ((int) levels.size(), 201);
    EXPECT_NEAR (times.back(), 20.0, 1e-9);
    ASSERT_EQ ((int) frequencies.size(), SpectralDecay::getNumPoints (n, fs));

    // The point nearest the resonance, 1 kHz.
    size_t j0 = 0;

    for (size_t j = 0; j < frequencies.size(); ++j)
        if (std::abs (std::log (frequencies[j] / 1000.0)) < std::abs (std::log (frequencies[j0] / 1000.0)))
            j0 = j;

    const double dbPerSample = 20.0 * std::log10 (r);

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const double samplesLater = std::lround (times[i] * fs / 1000.0);
        ASSERT_NEAR (levels[i][j0] - levels[0][j0], dbPerSample * samplesLater, 0.1) << "slice at " << times[i] << " ms";
    }

    // Far from the resonance too: the tail's shape does not change with its start.
    const size_t far = j0 + 96;
    EXPECT_NEAR (levels[200][far] - levels[0][far], dbPerSample * 960.0, 0.2);
}

TEST (SpectralDecay, UnitImpulseIsZeroDbInItsFirstSliceAndSilentAfter)
{
    const int n = 4096;
    std::vector<double> h ((size_t) n, 0.0);
    h[37] = 1.0;
    SpectralDecay decay (n);
    SpectralDecay::Settings settings;
    settings.numSlices = 3;
    std::vector<std::vector<double>> levels;
    std::vector<double> times;
    decay.compute (h.data(), 44100.0, settings, levels, times);

    for (auto v : levels[0])
        ASSERT_NEAR (v, 0.0, 1e-9);

    for (auto v : levels[1])
        ASSERT_LT (v, -250.0);

    // A slice past the block's end is undefined.
    settings.numSlices = 2;
    settings.stepMs = 1000.0;
    decay.compute (h.data(), 44100.0, settings, levels, times);
    EXPECT_TRUE (std::isnan (levels[1][0]));
}

TEST (SpectralDecay, TheFrontSliceIsTheWholeResponseOfAFilterWhosePeakIsItsSecondSample)
{
    // A first-order bilinear low-pass at 10 kHz, 44.1 kHz: h[0] = b0 = 0.463, h[1] = 0.497 is
    // the peak. |H(0)| = 1 exactly, so the front slice is 0 dB at the lowest frequencies; a
    // slice starting at the peak would have lost h[0] and read 20·log10 (1 − b0) = −5.4 dB.
    const int n = 8192;
    const double fs = 44100.0, pi = 3.14159265358979323846;
    const double k = std::tan (pi * 10000.0 / fs), b0 = k / (1.0 + k), a1 = (k - 1.0) / (k + 1.0);
    std::vector<double> h ((size_t) n, 0.0);
    double x1 = 0.0, y1 = 0.0;

    for (int t = 0; t < n; ++t)
    {
        const double x = t == 0 ? 1.0 : 0.0;
        const double y = b0 * (x + x1) - a1 * y1;
        x1 = x;
        y1 = y;
        h[(size_t) t] = y;
    }

    ASSERT_EQ (SpectralDecay::findPeak (h.data(), n), 1);
    EXPECT_EQ (SpectralDecay::findOnset (h.data(), n, fs), 0);

    SpectralDecay decay (n);
    SpectralDecay::Settings settings;
    settings.numSlices = 2;
    std::vector<std::vector<double>> levels;
    std::vector<double> times;
    decay.compute (h.data(), fs, settings, levels, times);
    EXPECT_NEAR (levels[0][0], 0.0, 0.01);

    // A response delayed by more than 1 ms of silence still starts at its peak: the search
    // looks back no further.
    std::vector<double> late ((size_t) n, 0.0);
    late[3000] = 0.5;
    late[2000] = 0.4;
    EXPECT_EQ (SpectralDecay::findOnset (late.data(), n, fs), 3000);
}
