// Aliasing of a coherent tone against closed forms: memoryless curves applied to a sine in the
// test, transformed, and measured. The cubic's folded third harmonic and the hard clipper's
// folded odd harmonics are known from their Fourier series; a straight line folds nothing.
#include <gtest/gtest.h>

#include "analysis/AliasingMeasure.h"
#include "fft/FFTReal.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using analysis::AliasingMeasure;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    // N samples per block and transform size. spectrumOf fits a whole number of tone periods into
    // each block, so the tone and every harmonic land on single bins with no leakage, and results
    // can be held to closed forms at 1e-6.
    constexpr int N = 16384;

    /** The spectrum of curve(amplitude · sin) over one block with `bin` periods. */
    std::vector<double> spectrumOf (const std::function<double (double)>& curve, int bin, double amplitude = 1.0)
    {
        std::vector<double> block ((size_t) N), spectrum ((size_t) N);

        // Sample i of a tone with bin periods per block. Example: bin 2973 at N 16384 is about
        // 8000 Hz at 44.1 kHz.
        for (int i = 0; i < N; ++i)
            block[(size_t) i] = curve (amplitude * std::sin (2.0 * pi * (double) bin * i / N));

        // The transform is made per call, and its output goes to measure unchanged, in FFTReal's
        // own layout.
        FFTReal<double> fft (N);
        fft.transform (spectrum.data(), block.data());
        return spectrum;
    }

    /** The odd nearest to a frequency's bin. */
    int oddBinOf (double hz, double sampleRate)
    {
        // Example: 8000 Hz at 44100 Hz gives 8000 · 16384 / 44100 ≈ 2972.15, which rounds to the
        // even 2972, so the bin is 2973. With N even, an odd bin keeps every odd harmonic on an
        // odd bin, folded or not, and every even one on an even bin, so the two never share a bin
        // and no odd one lands on bin 0 or N/2.
        const int bin = (int) std::lround (hz * N / sampleRate);
        return bin % 2 == 1 ? bin : bin + 1;
    }

    double db (double ratio)   { return 20.0 * std::log10 (ratio); }

    /** Fourier sine coefficient of order n (odd) of sin θ clipped at ±level (0 < level < 1). */
    double clippedSineCoefficient (int n, double level)
    {
        // edge is the phase where the sine reaches the clip level (π/6 for level 0.5). The
        // coefficient is 4/π times one quarter period: sin θ · sin nθ up to edge, plus the flat
        // level · sin nθ from edge to π/2. This holds for odd n by the clipped sine's quarter-wave
        // symmetry.
        const double edge = std::asin (level);
        double inner;

        // Order 1 needs its own form, since the general one divides by n − 1.
        if (n == 1)
            inner = edge / 2.0 - std::sin (2.0 * edge) / 4.0;
        else
            inner = std::sin ((n - 1) * edge) / (2.0 * (n - 1)) - std::sin ((n + 1) * edge) / (2.0 * (n + 1));

        const double outer = level * (std::cos (n * edge) - std::cos (n * pi / 2.0)) / n;
        return 4.0 / pi * (inner + outer);
    }
}

TEST (AliasingMeasure, CubicFoldsItsThirdHarmonicOnlyAboveASixthOfTheRate)
{
    struct Case { double c; double toneHz; bool folds; };
    const double fs = 44100.0;
    // The third harmonic folds once 3f passes fs/2, that is above fs/6 = 7350 Hz. So 7000 Hz stays
    // below and 8000 Hz folds, whatever c is.
    const Case cases[] = { { 0.1, 1000.0, false }, { 0.5, 5000.0, false }, { 1.0, 7000.0, false },
                           { 0.1, 8000.0, true },  { 0.5, 8000.0, true },  { 1.0, 11000.0, true } };

    AliasingMeasure measure;
    measure.prepare (N);

    for (const auto& c : cases)
    {
        const int bin = oddBinOf (c.toneHz, fs);
        const auto spectrum = spectrumOf ([&] (double x) { return x + c.c * x * x * x; }, bin);
        const auto& r = measure.measure (spectrum.data(), N, bin, fs);
        // sin³θ = (3 sin θ − sin 3θ)/4, so a unit sine through x + c·x³ has a fundamental of 1 +
        // 3c/4 and a third harmonic of size c/4. Example: c 0.5 gives 0.125 / 1.375 ≈ 0.0909,
        // about −20.8 dB.
        const double expected = db ((c.c / 4.0) / (1.0 + 3.0 * c.c / 4.0));
        const auto where = "c " + std::to_string (c.c) + " at " + std::to_string (c.toneHz) + " Hz";

        ASSERT_TRUE (r.toneCameThrough) << where;

        if (c.folds)
        {
            ASSERT_TRUE (r.aliasingDb.has_value()) << where;
            EXPECT_NEAR (*r.aliasingDb, expected, 1.0e-6) << where;
            EXPECT_FALSE (r.thdDb.has_value()) << where << ": the second harmonic is silent";
            ASSERT_EQ (r.aliases.size(), 1u) << where;
            EXPECT_EQ (r.aliases[0].order, 3);
            // Example: bin 2973 has its third harmonic at 8919, past N/2 = 8192, so it folds to
            // 16384 − 8919 = 7465, and its frequency folds to fs − 3f.
            EXPECT_EQ (r.aliases[0].bin, N - 3 * bin) << where;
            EXPECT_NEAR (r.aliases[0].foldedHz, fs - 3.0 * bin * fs / N, 1.0e-6) << where;
            EXPECT_NEAR (r.aliases[0].sourceHz, 3.0 * bin * fs / N, 1.0e-6) << where;
        }
        else
        {
            // Below fs/6 the third harmonic stays under Nyquist, so nothing aliases and the same
            // ratio is reported as THD instead.
            EXPECT_FALSE (r.aliasingDb.has_value()) << where;
            ASSERT_TRUE (r.thdDb.has_value()) << where;
            EXPECT_NEAR (*r.thdDb, expected, 1.0e-6) << where;
            EXPECT_TRUE (r.aliases.empty()) << where;
        }
    }
}

TEST (AliasingMeasure, HardClipperFoldsItsOddHarmonicsAsItsFourierSeriesSays)
{
    const double level = 0.5, fs = 44100.0;
    AliasingMeasure measure;
    measure.prepare (N);

    for (const double toneHz : { 1000.0, 3000.0, 8000.0 })
    {
        const int bin = oddBinOf (toneHz, fs);
        const auto spectrum = spectrumOf ([&] (double x) { return std::clamp (x, -level, level); }, bin);
        const auto& r = measure.measure (spectrum.data(), N, bin, fs);

        // The clipped fundamental is the reference that each harmonic's ratio is taken against.
        const double fundamental = clippedSineCoefficient (1, level);
        double folded = 0.0, below = 0.0;

        // The loop covers odd orders only, since a symmetric clipper makes no even harmonics. Each
        // squared ratio goes to THD when n·bin is under N/2 and to aliasing otherwise. Example:
        // 1000 Hz is bin 373, so orders 3 to 21 stay below (21 · 373 = 7833) and orders from 23 on
        // fold (8579). The product is taken in long long.
        for (int n = 3; n <= AliasingMeasure::maxOrder; n += 2)
            ((long long) n * bin < N / 2 ? below : folded) += std::pow (clippedSineCoefficient (n, level) / fundamental, 2.0);

        ASSERT_TRUE (r.aliasingDb.has_value()) << toneHz;
        // Summed power ratios turn into dB with 10 · log10, giving the RMS sum of the folded
        // harmonics against the fundamental.
        EXPECT_NEAR (*r.aliasingDb, 10.0 * std::log10 (folded), 1.0e-3) << toneHz << " Hz";
        // At 8 kHz only the (silent) second harmonic lies below Nyquist.
        ASSERT_EQ (r.thdDb.has_value(), below > 0.0) << toneHz;

        if (below > 0.0)
            EXPECT_NEAR (*r.thdDb, 10.0 * std::log10 (below), 1.0e-3) << toneHz << " Hz";

        // Strongest first, each at its own order's level.
        ASSERT_FALSE (r.aliases.empty());
        for (size_t i = 1; i < r.aliases.size(); ++i)
            EXPECT_GE (r.aliases[i - 1].levelDb, r.aliases[i].levelDb);

        const auto& strongest = r.aliases.front();
        // The strongest alias's level must equal its own order's amplitude ratio in 20 · log10
        // form; abs is needed because the coefficients can be negative.
        EXPECT_NEAR (strongest.levelDb, db (std::abs (clippedSineCoefficient (strongest.order, level) / fundamental)), 1.0e-3);
        EXPECT_LE (r.aliases.size(), (size_t) AliasingMeasure::maxListed);
    }
}

TEST (AliasingMeasure, StraightLinesInFloatFoldNothingAtEveryRate)
{
    AliasingMeasure measure;
    measure.prepare (N);

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double gain : { 1.0, 0.5 })
        {
            // Odd bins 2973, 2731 and 1365 at the three rates.
            const int bin = oddBinOf (8000.0, fs);
            // Samples rounded to float, as a float plug-in passes them on: the rounding repeats
            // with the tone and sits on the harmonic bins.
            const auto spectrum = spectrumOf ([&] (double x) { return (double) (float) (gain * x); }, bin);
            const auto& r = measure.measure (spectrum.data(), N, bin, fs);

            ASSERT_TRUE (r.toneCameThrough);
            EXPECT_FALSE (r.aliasingDb.has_value()) << fs << " Hz, gain " << gain << ": " << *r.aliasingDb;
            EXPECT_FALSE (r.thdDb.has_value()) << fs;
            // The floor must sit exactly at resolutionFloorDb for both gains, while the float
            // rounding on the harmonic bins yields neither THD nor aliasing.
            EXPECT_DOUBLE_EQ (r.noiseFloorDb, AliasingMeasure::resolutionFloorDb) << fs;
        }
    }
}

TEST (AliasingMeasure, NoToneNoFigures)
{
    AliasingMeasure measure;
    measure.prepare (N);
    const std::vector<double> silence ((size_t) N, 0.0);
    // With all-zero input there is no tone at bin 101 to measure against, so no figures come out.
    const auto& r = measure.measure (silence.data(), N, 101, 44100.0);
    EXPECT_FALSE (r.toneCameThrough);
    EXPECT_FALSE (r.aliasingDb.has_value());

    // A tone at or past Nyquist is no tone to measure.
    const auto spectrum = spectrumOf ([] (double x) { return x; }, 101);
    // The spectrum holds its tone at bin 101, but the tone bin passed is N/2.
    EXPECT_FALSE (measure.measure (spectrum.data(), N, N / 2, 44100.0).toneCameThrough);
}

TEST (AliasingMeasure, FoldsAnyBinIntoTheFirstHalf)
{
    struct Case { long long k; int expected; };
    const Case cases[] = { { 0, 0 }, { 5, 5 }, { N / 2, N / 2 }, { N / 2 + 1, N / 2 - 1 }, { N, 0 },
                           { N + 7, 7 }, { 2 * N - 7, 7 }, { 3LL * N + N / 2, N / 2 } };

    // Bins reduce modulo N, then mirror about N/2. For example, 2N − 7 becomes N − 7, which
    // mirrors to 7, and 3N + N/2 lands on N/2 itself.
    for (const auto& c : cases)
        EXPECT_EQ (AliasingMeasure::foldedBin (c.k, N), c.expected) << c.k;
}
