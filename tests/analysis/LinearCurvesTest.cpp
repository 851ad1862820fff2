/*
 * Tests LinearCurves against signals whose spectra are known exactly. A scaled or delayed impulse
 * should give a flat magnitude and a linear phase. A peaking biquad's impulse response should
 * match its transfer function, and a cosine centred on a bin checks noise-mode levels. Spectra
 * come from FFTReal. Each curve is paired with axes built from the same arguments, and its points
 * are converted back to Hz, dB, radians or milliseconds before comparison.
 */
#include "fft/FFTReal.h"
#include "analysis/LinearCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace analysis;

namespace
{
    constexpr double pi = 3.141592653589793;

    // The spectrum has the same length as the block, as FFTReal's transform writes it.
    std::vector<double> spectrumOf (const std::vector<double>& block)
    {
        FFTReal<double> fft ((long) block.size());
        std::vector<double> spectrum (block.size());
        fft.transform (spectrum.data(), block.data());
        return spectrum;
    }

    double wrapToPi (double phase)
    {
        // Wraps into [−π, π). For example, 3.5 becomes 3.5 − 2π·floor(6.64/6.28) = 3.5 − 2π ≈
        // −2.78.
        return phase - 2.0 * pi * std::floor ((phase + pi) / (2.0 * pi));
    }
}

TEST (LinearCurves, GainReadsFlatAtItsLevel)
{
    const int N = 16384;
    const float fs = 44100.0f;

    for (double gain : { 1.0, 0.5, 2.0, 0.01 })
    {
        std::vector<double> block ((size_t) N, 0.0);
        // A lone sample of value g at time 0 has magnitude g in every bin, so the curve is flat at
        // 20·log10 g.
        block[0] = gain;
        const auto spectrum = spectrumOf (block);

        Curve curve;
        LinearCurves::computeMagnitude (spectrum.data(), N, fs, false, 50.0f, curve);
        // One point per bin from 1 to N/2 − 1, so DC and Nyquist get none.
        ASSERT_EQ ((int) curve.size(), N / 2 - 1);

        const auto axes = LinearCurves::magnitudeAxes (N, fs, false, 50.0f);

        for (auto p : curve)
            ASSERT_NEAR (axes.y.toAxis (p.y), 20.0 * std::log10 (gain), 1e-4);
    }
}

TEST (LinearCurves, DelayGivesLinearPhaseUnlessReported)
{
    const int N = 16384;

    for (int delay : { 1, 7, 300, 5000 })
    {
        std::vector<double> block ((size_t) N, 0.0);
        // An impulse at sample d has phase −2πkd/N in bin k, which the loop below checks after
        // wrapping.
        block[(size_t) delay] = 1.0;
        const auto spectrum = spectrumOf (block);

        Curve unreported, reported;
        LinearCurves::computePhase (spectrum.data(), N, 0, unreported);
        // Passing the delay removes that linear phase, so every bin should read 0.
        LinearCurves::computePhase (spectrum.data(), N, delay, reported);
        ASSERT_EQ ((int) unreported.size(), N / 2 - 1);

        for (int k = 1; k <= N / 2 - 1; ++k)
        {
            const double expected = wrapToPi (-2.0 * pi * k * delay / N);
            // The phase curve is in units of π, so y = ±1 means ±π.
            const double got = unreported[(size_t) k - 1].y * pi;

            // ±π are the same angle.
            ASSERT_NEAR (std::abs (wrapToPi (got - expected)), 0.0, 1e-5) << "delay " << delay << " bin " << k;
            ASSERT_NEAR (reported[(size_t) k - 1].y, 0.0f, 1e-5f) << "delay " << delay << " bin " << k;
        }
    }
}

TEST (LinearCurves, SilentBinHasZeroPhase)
{
    std::vector<double> spectrum (64, 0.0);
    Curve curve;
    // Even with a delay of 3, which would shift nonzero bins, every silent bin must read exactly
    // 0.
    LinearCurves::computePhase (spectrum.data(), 64, 3, curve);

    for (auto p : curve)
        EXPECT_EQ (p.y, 0.0f);
}

TEST (LinearCurves, BiquadMagnitudeMatchesItsTransferFunction)
{
    const int N = 16384;
    const float fs = 48000.0f;

    // Peaking equaliser, +9 dB at 2 kHz, Q = 2 (the audio-EQ-cookbook design).
    const double gainDb = 9.0, f0 = 2000.0, q = 2.0;
    // The cookbook values here are A = 10^(9/40) ≈ 1.679 and w0 = 2π·2000/48000 ≈ 0.262 rad.
    const double a = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * f0 / fs, alpha = std::sin (w0) / (2.0 * q);
    const double b0 = 1 + alpha * a, b1 = -2 * std::cos (w0), b2 = 1 - alpha * a;
    const double a0 = 1 + alpha / a, a1 = -2 * std::cos (w0), a2 = 1 - alpha / a;

    std::vector<double> block ((size_t) N);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // The difference equation is run on a unit impulse, so the block is the filter's impulse
    // response cut to N samples.
    for (int n = 0; n < N; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        block[(size_t) n] = y;
    }

    Curve curve;
    LinearCurves::computeMagnitude (spectrumOf (block).data(), N, fs, false, 10.0f, curve);
    const auto axes = LinearCurves::magnitudeAxes (N, fs, false, 10.0f);

    auto response = [&] (double f)
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * f / fs), z2 = z1 * z1;
        // This is the biquad's H(z) evaluated at z = e^{j2πf/fs}, with z1 standing for z⁻¹.
        return 20.0 * std::log10 (std::abs ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2)));
    };

    for (int bin : { 3, 100, 300, 683, 700, 1000, 4000, 8000 })
    {
        float x = curve[(size_t) bin - 1].x, y = curve[(size_t) bin - 1].y;
        axes.toAxisValues (x, y);
        // Bin k should sit at k·fs/N. The tolerance scales with frequency because the axis is
        // logarithmic.
        EXPECT_NEAR (x, bin * fs / N, 2e-4 * bin * fs / N) << "bin " << bin;
        EXPECT_NEAR (y, response (x), 0.01) << x << " Hz";
    }

    // The peak is where the design puts it, at its level.
    float x = curve[682].x, y = curve[682].y;   // bin 683 ≈ 2000.98 Hz
    axes.toAxisValues (x, y);
    EXPECT_NEAR (y, gainDb, 0.01);
}

TEST (LinearCurves, NoiseLevelIsRelativeToTheBlockLength)
{
    // A full-scale cosine on bin 10 has |X| = N/2: in noise mode that reads 20·log10(1/2).
    const int N = 1024;
    std::vector<double> block ((size_t) N);

    for (int n = 0; n < N; ++n)
        block[(size_t) n] = std::cos (2.0 * pi * 10 * n / N);

    Curve curve;
    LinearCurves::computeMagnitude (spectrumOf (block).data(), N, 44100.0f, true, 10.0f, curve);
    const auto axes = LinearCurves::magnitudeAxes (N, 44100.0f, true, 10.0f);
    // Index 9 is bin 10.
    EXPECT_NEAR (axes.y.toAxis (curve[9].y), 20.0 * std::log10 (0.5), 1e-4);
    // Bin 21 holds nothing, so it reads far below the plot.
    EXPECT_LT (axes.y.toAxis (curve[20].y), -250.0);
}

TEST (LinearCurves, ImpulseResponseIsTheBlockAcrossTheTimeAxis)
{
    const int N = 16384;
    const float fs = 44100.0f;
    std::vector<double> block ((size_t) N);

    for (int n = 0; n < N; ++n)
        block[(size_t) n] = std::sin (0.01 * n) * 0.7;

    Curve curve;
    LinearCurves::computeImpulseResponse (block.data(), N, curve);
    // There is one point per sample and no frequency bins are involved.
    ASSERT_EQ ((int) curve.size(), N);

    const auto axes = LinearCurves::impulseAxes (N, fs);

    for (int n : { 0, 1, 4410, 16383 })
    {
        float x = curve[(size_t) n].x, y = curve[(size_t) n].y;
        axes.toAxisValues (x, y);
        // n/44.1 is n·1000/fs in milliseconds, so sample 4410 reads 100 ms.
        EXPECT_NEAR (x, n / 44.1, 1e-3) << n;
        // The values pass through unchanged, apart from float rounding.
        EXPECT_NEAR (y, block[(size_t) n], 1e-6) << n;
    }
}
