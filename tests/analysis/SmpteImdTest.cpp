/*
 * Checks SmpteImd::compute. It takes the real-FFT spectrum of a two-tone block, or two spectra for
 * stereo, plus the bins of the low and high tone. It returns the sidebands' power relative to the
 * high-tone carrier as a percentage, or no value when that can't be formed. Test blocks are
 * whole-period sines at bins 22 and 2600 with amplitudes 4:1, shaped by memoryless functions and
 * transformed with FFTReal. The expected figures come from closed forms or from a direct
 * long-double sum over the sideband bins.
 */
#include "fft/FFTReal.h"
#include "analysis/SmpteImd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace analysis;

namespace
{
    constexpr double pi = 3.141592653589793;

    // The two-tone test at N = 16384, 44.1 kHz: 22 and 2600 periods per block, 4:1.
    constexpr int N = 16384, p1 = 22, p2 = 2600;

    // Both tones complete whole periods in the block, so each lands on a single bin with no
    // leakage into the sidebands.
    std::vector<double> twoTone (double low, double high)
    {
        std::vector<double> x ((size_t) N);

        for (int n = 0; n < N; ++n)
            x[(size_t) n] = low * std::sin (2.0 * pi * p1 * n / N) + high * std::sin (2.0 * pi * p2 * n / N);

        return x;
    }

    std::vector<double> spectrumOf (const std::vector<double>& block)
    {
        FFTReal<double> fft (N);
        std::vector<double> spectrum ((size_t) N);
        fft.transform (spectrum.data(), block.data());
        return spectrum;
    }

    std::vector<double> shaped (std::vector<double> x, const std::function<double (double)>& f)
    {
        for (auto& v : x)
            v = f (v);

        return x;
    }

    // Power of one bin by direct summation in long double, independent of any FFT.
    long double binPower (const std::vector<double>& x, int bin)
    {
        long double re = 0, im = 0;

        for (int n = 0; n < N; ++n)
        {
            // Reducing bin·n modulo N before scaling keeps the angle within one turn, so cos and
            // sin lose no precision as n grows.
            const long double angle = 2.0L * 3.14159265358979323846264338L * (long double) ((long long) bin * n % N) / N;
            re += x[(size_t) n] * std::cos (angle);
            im -= x[(size_t) n] * std::sin (angle);
        }

        return re * re + im * im;
    }
}

TEST (SmpteImd, PolynomialsMatchTheirClosedForm)
{
    const double A1 = 0.8, A2 = 0.2;

    struct Case { const char* name; double a2, a3; double expected; };
    const Case cases[] = {
        // x + a·x²: sidebands a·A1·A2 at p2 ± p1 around a carrier A2.
        { "square term", 0.1, 0.0, 100.0 * std::sqrt (2.0) * 0.1 * A1 },
        // x + b·x³: sidebands ¾·b·A1²·A2 at p2 ± 2p1; the carrier grows to A2·(1 + b·(1.5·A1² + 0.75·A2²)).
        { "cubic term", 0.0, -0.2, 100.0 * std::sqrt (2.0) * 0.75 * 0.2 * A1 * A1 / (1.0 - 0.2 * (1.5 * A1 * A1 + 0.75 * A2 * A2)) },
        { "linear", 0.0, 0.0, 0.0 },
    };

    // Square term example: two sidebands of 0.1·0.8·0.2 each against a carrier of 0.2 give
    // 100·√2·0.08 ≈ 11.31 %.
    for (const auto& c : cases)
    {
        const auto y = shaped (twoTone (A1, A2), [&] (double v) { return v + c.a2 * v * v + c.a3 * v * v * v; });
        // A null second spectrum measures the one channel alone.
        const auto imd = SmpteImd::compute (spectrumOf (y).data(), nullptr, N, p1, p2);
        ASSERT_TRUE (imd.has_value()) << c.name;
        // The tolerance is relative to the expected figure, with an absolute floor of 1e-6 for the
        // linear case.
        EXPECT_NEAR (*imd, c.expected, 1e-6 * std::max (1.0, c.expected)) << c.name;
    }
}

TEST (SmpteImd, SaturationMatchesADirectSumOverTheSidebands)
{
    const auto y = shaped (twoTone (0.8, 0.2), [] (double v) { return std::tanh (2.0 * v); });

    long double sidebands = 0;

    // tanh makes sidebands at every p2 ± j·p1. The first ten pairs, bins 2380 to 2820, form the
    // reference that compute must match to one part in a million.
    for (int j = 1; j <= 10; ++j)
        sidebands += binPower (y, p2 + j * p1) + binPower (y, p2 - j * p1);

    const double expected = (double) (100.0L * std::sqrt (sidebands / binPower (y, p2)));
    const auto imd = SmpteImd::compute (spectrumOf (y).data(), nullptr, N, p1, p2);
    ASSERT_TRUE (imd.has_value());
    // The reference must itself exceed 1 %, so the match is not between two near-zero figures.
    EXPECT_GT (expected, 1.0);
    EXPECT_NEAR (*imd, expected, 1e-6 * expected);
}

TEST (SmpteImd, StereoAveragesThePowerOfBothChannels)
{
    const auto clean = twoTone (0.8, 0.2);
    const auto distorted = shaped (clean, [] (double v) { return v + 0.1 * v * v; });

    // Left clean, right with sidebands a·A1·A2 each: the average sideband power is half.
    const auto imd = SmpteImd::compute (spectrumOf (clean).data(), spectrumOf (distorted).data(), N, p1, p2);
    ASSERT_TRUE (imd.has_value());
    // Left sideband power is 0 and right is 2·(0.1·0.8·0.2)². Their mean is half the right, giving
    // 100·√(2·0.5)·0.08 = 8 %.
    EXPECT_NEAR (*imd, 100.0 * std::sqrt (2.0 * 0.5) * 0.1 * 0.8, 1e-6);
}

TEST (SmpteImd, NotComputableCases)
{
    const auto spectrum = spectrumOf (twoTone (0.8, 0.2));
    const std::vector<double> silence ((size_t) N, 0.0);

    struct Case { const char* name; const double* s; int low, high; };
    // Low 200 with high N/2 − 1000 = 7192 puts the fifth upper sideband on 8192, the Nyquist bin.
    // Low 300 with high 2600 puts the ninth lower one at −100. Silence leaves the carrier power
    // zero.
    const Case cases[] = {
        { "no low tone",               spectrum.data(), 0, p2 },
        { "no high tone",              spectrum.data(), p1, 0 },
        { "sidebands past Nyquist",    spectrum.data(), 200, N / 2 - 1000 },
        { "sidebands below DC",        spectrum.data(), 300, 2600 },
        { "silent carrier",            silence.data(), p1, p2 },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (SmpteImd::compute (c.s, nullptr, N, c.low, c.high).has_value()) << c.name;
}
