#include "fft/FFTReal.h"
#include "tests/fft/FFTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fft_test;

namespace
{
    // FFT rounding grows like ε·log2(N) relative to the largest output value (≤ N here).
    double tolerance (long n)
    {
        return 1.0e-12 * (double) n * std::log2 ((double) n);
    }

    // sin/cos of 2π·cycles·n/N with the phase reduced exactly, so that the test signal
    // itself carries no rounding that grows with n.
    double sinePhase (long cycles, long i, long n)
    {
        return twoPi * (double) ((cycles * i) % n) / (double) n;
    }

    struct KnownSignal
    {
        const char* name;
        std::function<double (long i, long n)> sample;
        std::function<void (std::vector<double>& f, long n)> expected;   // f arrives zeroed
    };

    const std::vector<KnownSignal>& knownSignals()
    {
        static const std::vector<KnownSignal> table {
            { "unit impulse at n = 0",
              [] (long i, long)   { return i == 0 ? 1.0 : 0.0; },
              [] (std::vector<double>& f, long n) { for (long k = 0; k <= n / 2; ++k) f[(size_t) k] = 1.0; } },
            { "sin(2pi*3n/N)",
              [] (long i, long n) { return std::sin (sinePhase (3, i, n)); },
              [] (std::vector<double>& f, long n) { f[(size_t) (n / 2 + 3)] = (double) n / 2; } },
            { "cos(2pi*3n/N)",
              [] (long i, long n) { return std::cos (sinePhase (3, i, n)); },
              [] (std::vector<double>& f, long n) { f[3] = (double) n / 2; } },
            { "constant 1",
              [] (long, long)     { return 1.0; },
              [] (std::vector<double>& f, long n) { f[0] = (double) n; } },
            { "alternating +1 -1",
              [] (long i, long)   { return (i & 1) == 0 ? 1.0 : -1.0; },
              [] (std::vector<double>& f, long n) { f[(size_t) (n / 2)] = (double) n; } },
            // A delayed impulse pins down the sine sign and the order of the sine half for
            // every bin: X[k] = e^(−2πik/N) has −im X[k] = +sin(2πk/N).
            { "unit impulse at n = 1",
              [] (long i, long)   { return i == 1 ? 1.0 : 0.0; },
              [] (std::vector<double>& f, long n)
              {
                  for (long k = 0; k <= n / 2; ++k)      f[(size_t) k] = std::cos (sinePhase (k, 1, n));
                  for (long k = 1; k < n / 2; ++k)       f[(size_t) (n / 2 + k)] = std::sin (sinePhase (k, 1, n));
              } },
        };

        return table;
    }

    class FFTRealAtLength : public ::testing::TestWithParam<long> {};

    std::string lengthName (const ::testing::TestParamInfo<long>& info)
    {
        return "N" + std::to_string (info.param);
    }
}

//==============================================================================
TEST_P (FFTRealAtLength, KnownSignalsGiveClosedFormSpectra)
{
    const long n = GetParam();
    FFTReal<double> fft (n);
    ASSERT_EQ (fft.getLength(), n);

    std::vector<double> x ((size_t) n), f ((size_t) n), expected ((size_t) n);

    for (const auto& signal : knownSignals())
    {
        SCOPED_TRACE (signal.name);

        for (long i = 0; i < n; ++i)
            x[(size_t) i] = signal.sample (i, n);

        std::fill (expected.begin(), expected.end(), 0.0);
        signal.expected (expected, n);
        std::fill (f.begin(), f.end(), 12345.0);

        fft.transform (f.data(), x.data());

        EXPECT_LE (maxAbsDifference (f, expected), tolerance (n));
    }
}

TEST_P (FFTRealAtLength, InverseOfTransformIsNTimesInput)
{
    const long n = GetParam();
    FFTReal<double> fft (n);

    const auto x = randomSignal (n, 17u + (unsigned) n);
    std::vector<double> f ((size_t) n), back ((size_t) n), scaled ((size_t) n);

    fft.transform (f.data(), x.data());
    fft.inverseTransform (back.data(), f.data());

    for (long i = 0; i < n; ++i)
        scaled[(size_t) i] = (double) n * x[(size_t) i];

    EXPECT_LE (maxAbsDifference (back, scaled), tolerance (n));
}

// The inverse checked on its own, so that a mistake shared by both directions (which a
// round trip would cancel) still shows: a spectrum with DC a, Nyquist b, cosine bin 3 and
// sine bin 5 of weight 1 is N times the signal a/N + (b/N)(−1)^n + (2/N)cos(2π3n/N) + (2/N)sin(2π5n/N).
TEST_P (FFTRealAtLength, InverseOfSingleBinsGivesClosedFormSignal)
{
    const long n = GetParam();
    FFTReal<double> fft (n);

    const double a = 0.75, b = -0.5;
    std::vector<double> f ((size_t) n, 0.0), x ((size_t) n), expected ((size_t) n);
    f[0] = a;
    f[(size_t) (n / 2)] = b;
    f[3] = 1.0;
    f[(size_t) (n / 2 + 5)] = 1.0;

    fft.inverseTransform (x.data(), f.data());

    for (long i = 0; i < n; ++i)
        expected[(size_t) i] = a + ((i & 1) == 0 ? b : -b)
                               + 2.0 * std::cos (sinePhase (3, i, n))
                               + 2.0 * std::sin (sinePhase (5, i, n));

    EXPECT_LE (maxAbsDifference (x, expected), 1.0e-12 * std::log2 ((double) n) * 8.0);
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwo, FFTRealAtLength,
                          ::testing::Values (2048L, 4096L, 8192L, 16384L, 32768L, 65536L,
                                             131072L, 262144L, 524288L),
                          lengthName);

//==============================================================================
TEST (FFTReal, RandomInputMatchesDirectDftAtSmallLengths)
{
    for (long n = 2; n <= 2048; n *= 2)
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        FFTReal<double> fft (n);

        const auto x = randomSignal (n, 99u + (unsigned) n);
        std::vector<double> f ((size_t) n);
        fft.transform (f.data(), x.data());

        EXPECT_LE (maxAbsDifference (f, directDft (x)), 1.0e-11);

        std::vector<double> back ((size_t) n), scaled ((size_t) n);
        fft.inverseTransform (back.data(), f.data());

        for (long i = 0; i < n; ++i)
            scaled[(size_t) i] = (double) n * x[(size_t) i];

        EXPECT_LE (maxAbsDifference (back, scaled), 1.0e-10);
    }
}

// Arrays at an odd double offset do not have FFTW's SIMD alignment and take a different
// path from heap arrays; both must give the same numbers and leave the input untouched.
TEST (FFTReal, InputIsUntouchedAndAlignmentDoesNotMatter)
{
    const long n = 4096;
    FFTReal<double> fft (n);

    const auto x = randomSignal (n, 5u);
    std::vector<double> reference ((size_t) n), referenceInverse ((size_t) n);
    fft.transform (reference.data(), x.data());
    fft.inverseTransform (referenceInverse.data(), reference.data());
    ASSERT_LE (maxAbsDifference (reference, directDft (x)), 1.0e-10);

    struct Offsets { int input, output; };

    for (auto offsets : { Offsets { 0, 0 }, Offsets { 1, 0 }, Offsets { 0, 1 }, Offsets { 1, 1 } })
    {
        SCOPED_TRACE ("input offset " + std::to_string (offsets.input)
                      + ", output offset " + std::to_string (offsets.output));

        std::vector<double> inStore ((size_t) n + 1), outStore ((size_t) n + 1);
        double* in = inStore.data() + offsets.input;
        double* out = outStore.data() + offsets.output;

        std::copy (x.begin(), x.end(), in);
        fft.transform (out, in);
        EXPECT_EQ (0, std::memcmp (in, x.data(), sizeof (double) * (size_t) n));
        EXPECT_LE (maxAbsDifference ({ out, out + n }, reference), 1.0e-12);

        std::copy (reference.begin(), reference.end(), in);
        fft.inverseTransform (out, in);
        EXPECT_EQ (0, std::memcmp (in, reference.data(), sizeof (double) * (size_t) n));
        EXPECT_LE (maxAbsDifference ({ out, out + n }, referenceInverse), 1.0e-9);
    }
}
