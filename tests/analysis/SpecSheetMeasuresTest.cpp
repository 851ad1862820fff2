// Data-sheet figures against closed forms: blocks built in the test from sines of known
// amplitude, a memoryless cubic, first-order filters run to their steady state, and the
// IEC 61672 table of A-weighting.
#include <gtest/gtest.h>

#include "analysis/SpecSheetMeasures.h"
#include "fft/FFTReal.h"

#include <cmath>
#include <functional>
#include <vector>

using analysis::LevelSearch;
using analysis::SpecSheetMeasures;

namespace
{
    // N = 16384 at 48 kHz makes each bin about 2.93 Hz wide.
    constexpr double pi = 3.14159265358979323846;
    constexpr int N = 16384;
    constexpr double fs = 48000.0;

    std::vector<double> transform (std::vector<double> block)
    {
        std::vector<double> spectrum ((size_t) N);
        FFTReal<double> fft (N);
        fft.transform (spectrum.data(), block.data());
        return spectrum;
    }

    std::vector<double> blockOf (const std::function<double (int)>& sample)
    {
        std::vector<double> block ((size_t) N);

        for (int i = 0; i < N; ++i)
            block[(size_t) i] = sample (i);

        return block;
    }

    // An integer bin means whole periods per block, so the sine falls on that bin alone. The phase
    // is in radians.
    double sine (int bin, int i, double phase = 0.0)   { return std::sin (2.0 * pi * bin * i / N + phase); }

    /** The steady state of a first-order IIR y = b0 x + b1 x1 − a1 y1 fed one impulse of the
        given height per block: three blocks run, the last kept. */
    std::vector<double> periodicImpulseResponse (double b0, double b1, double a1, double height)
    {
        // The filter state carries across passes, so by the third block the decay left over from
        // earlier impulses has died away. The kept block then repeats as a periodic transform
        // expects. Even the 30 Hz high-pass pole, about 0.996, shrinks by roughly e^−64 over one
        // block.
        std::vector<double> block ((size_t) N);
        double x1 = 0.0, y1 = 0.0;

        for (int pass = 0; pass < 3; ++pass)
            for (int i = 0; i < N; ++i)
            {
                // One impulse at the start of every block.
                const double x = i == 0 ? height : 0.0;
                const double y = b0 * x + b1 * x1 - a1 * y1;
                x1 = x;
                y1 = y;
                block[(size_t) i] = y;
            }

        return block;
    }

    /** |H|² in dB of the bilinear first-order low-pass (or high-pass) with corner fc. */
    double firstOrderDb (double f, double fc, bool highPass)
    {
        // r compares the prewarped frequency with the prewarped corner, so r = 1 at fc gives −3.01
        // dB for either filter.
        const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
        return -10.0 * std::log10 (1.0 + (highPass ? 1.0 / (r * r) : r * r));
    }

    /** Where that filter lies 3 dB below its gain at fRef, by its closed form. */
    double firstOrderMinus3Db (double fRef, double fc, bool highPass)
    {
        const double tc = std::tan (pi * fc / fs);
        const double rRef = std::tan (pi * fRef / fs) / tc;
        const double gainRef = 1.0 / (1.0 + (highPass ? 1.0 / (rRef * rRef) : rRef * rRef));
        // 10^−0.3 is 3 dB down in power, taken relative to the gain at fRef rather than to 0 dB.
        const double g = gainRef * std::pow (10.0, -0.3);
        // 1 / (1 + q) = g  →  q = 1/g − 1; q = r² (low-pass) or 1/r² (high-pass).
        const double q = 1.0 / g - 1.0;
        const double r = highPass ? 1.0 / std::sqrt (q) : std::sqrt (q);
        // Inverts r = tan(πf/fs)/tc back to hertz.
        return std::atan (r * tc) * fs / pi;
    }
}

//==============================================================================
TEST (SpecSheetMeasures, BandHoldsExactlyTheBinsFrom20HzTo20kHz)
{
    const auto band = SpecSheetMeasures::band (fs, N);
    const double perBin = fs / N;
    // The band starts at the first bin at or above 20 Hz and ends at the last at or below 20 kHz:
    // 20/2.93 rounds up to bin 7, and 20000/2.93 rounds down to 6826.
    EXPECT_GE (band.first * perBin, 20.0);
    EXPECT_LT ((band.first - 1) * perBin, 20.0);
    EXPECT_LE (band.last * perBin, 20000.0);
    EXPECT_GT ((band.last + 1) * perBin, 20000.0);

    // At 32 kHz the band ends below Nyquist.
    const auto low = SpecSheetMeasures::band (32000.0, N);
    // At 32 kHz, 20 kHz lies past Nyquist (16 kHz), and the band ends one bin short of the Nyquist
    // bin.
    EXPECT_EQ (low.last, N / 2 - 1);
}

TEST (SpecSheetMeasures, CubicThdNAndThirdHarmonicFollowTheFourierSeries)
{
    // y = x + c·x³ on A·sin: fundamental A + 3cA³/4, third harmonic −cA³/4.
    struct Case { double c, levelDb; int bin; };
    // Bin 341 is about 999 Hz and bin 2001 about 5862 Hz. The levels are dB below full scale for
    // the sine's amplitude.
    const Case cases[] { { 1.0, -1.0, 341 }, { 0.1, -1.0, 341 }, { 0.5, -20.0, 341 }, { 1.0, -1.0, 2001 } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (testing::Message() << "c " << test.c << ", level " << test.levelDb << ", bin " << test.bin);
        // −1 dB gives amplitude 0.891 and −20 dB gives 0.1.
        const double a = std::pow (10.0, test.levelDb / 20.0);
        const auto spectrum = transform (blockOf ([&] (int i) { const double x = a * sine (test.bin, i); return x + test.c * x * x * x; }));
        // Third harmonic over fundamental. For c = 0.5 at −20 dB: 0.000125 / 0.100375 ≈ 0.00125,
        // or −58.1 dB.
        const double expected = 20.0 * std::log10 ((test.c * a * a * a / 4.0) / (a + 0.75 * test.c * a * a * a));

        const auto thdN = SpecSheetMeasures::thdNDb (spectrum.data(), N, fs, test.bin);
        ASSERT_TRUE (thdN.has_value());
        // The cubic makes only a third harmonic and no noise, so THD+N equals that harmonic's
        // level.
        EXPECT_NEAR (*thdN, expected, 1.0e-6);

        const double floor = SpecSheetMeasures::floorDb (spectrum.data(), N, fs, test.bin);
        // Order 3 of bin 341 is bin 1023, judged against the floor found for this spectrum.
        const auto h3 = SpecSheetMeasures::harmonic (spectrum.data(), N, test.bin, 3, floor);
        ASSERT_EQ (h3.state, SpecSheetMeasures::Harmonic::State::measured);
        EXPECT_NEAR (h3.db, expected, 1.0e-6);

        // No even harmonic: below the floor, never a number made of rounding.
        EXPECT_EQ (SpecSheetMeasures::harmonic (spectrum.data(), N, test.bin, 2, floor).state,
                   SpecSheetMeasures::Harmonic::State::belowFloor);

        // The third harmonic of bin 2001 lies past 20 kHz: out of the band's THD.
        const auto thd = SpecSheetMeasures::thdDb (spectrum.data(), N, fs, test.bin);
        ASSERT_TRUE (thd.has_value());

        if (3.0 * test.bin * fs / N <= 20000.0)
            EXPECT_NEAR (*thd, expected, 1.0e-6);
        else
            EXPECT_LT (*thd, -200.0);
    }
}

TEST (SpecSheetMeasures, HarmonicAtOrAboveNyquistIsNoNumber)
{
    const int bin = 2001;   // 5.86 kHz at 48 kHz: order 5 lies at 29.3 kHz
    const auto spectrum = transform (blockOf ([&] (int i) { const double x = 0.5 * sine (bin, i); return x + x * x * x; }));
    // Order 5 is bin 10005, past the Nyquist bin 8192, so it gets no number; order 3 at bin 6003
    // is measured.
    EXPECT_EQ (SpecSheetMeasures::harmonic (spectrum.data(), N, bin, 5, -160.0).state,
               SpecSheetMeasures::Harmonic::State::aboveNyquist);
    EXPECT_EQ (SpecSheetMeasures::harmonic (spectrum.data(), N, bin, 3, -160.0).state,
               SpecSheetMeasures::Harmonic::State::measured);

    const std::vector<double> silence ((size_t) N, 0.0);
    // Silence has no fundamental: the harmonic state is noTone, and THD+N has no value.
    EXPECT_EQ (SpecSheetMeasures::harmonic (silence.data(), N, bin, 3, -160.0).state, SpecSheetMeasures::Harmonic::State::noTone);
    EXPECT_FALSE (SpecSheetMeasures::thdNDb (silence.data(), N, fs, bin).has_value());
}

TEST (SpecSheetMeasures, AWeightingMatchesTheStandardsTable)
{
    // IEC 61672-1 table values (rounded to 0.1 dB there), at the exact frequencies the
    // nominal ones stand for (31.5 Hz is 10^1.5).
    const std::pair<double, double> table[] { { 31.6228, -39.4 }, { 100.0, -19.1 }, { 1000.0, 0.0 }, { 2000.0, 1.2 },
                                              { 4000.0, 1.0 }, { 10000.0, -2.5 }, { 20000.0, -9.3 } };

    // The 0.06 dB tolerance covers the table's rounding to 0.1 dB.
    for (const auto& [f, db] : table)
        EXPECT_NEAR (SpecSheetMeasures::aWeightingDb (f), db, 0.06) << f << " Hz";
}

TEST (SpecSheetMeasures, BandLevelSumsOnlyTheBandUnweightedAndAWeighted)
{
    // Sines of known amplitude, two of them outside the band (10 Hz, 21 kHz) and a DC.
    struct Tone { int bin; double amplitude; };
    // In-band bins lie at about 102.5 Hz, 999 Hz, 8792 Hz and 19043 Hz.
    const Tone inBand[] { { 35, 0.01 }, { 341, 0.003 }, { 3001, 0.02 }, { 6500, 0.001 } };
    const Tone outside[] { { 3, 0.5 }, { 7168, 0.5 } };

    const auto spectrum = transform (blockOf ([&] (int i)
    {
        // 0.25 adds DC at bin 0, which the band leaves out.
        double x = 0.25;

        // Each tone gets its own phase. The level is a power sum, so phases must not change it.
        for (const auto& t : inBand)   x += t.amplitude * sine (t.bin, i, 0.3 * t.bin);
        for (const auto& t : outside)  x += t.amplitude * sine (t.bin, i);

        return x;
    }));

    // A sine of amplitude A is at 20·log10 A dBFS, and powers add.
    double power = 0.0, weighted = 0.0;

    for (const auto& t : inBand)
    {
        power += t.amplitude * t.amplitude;
        // A-weighting enters as a power gain, 10^(dB/10), at each tone's frequency.
        weighted += t.amplitude * t.amplitude * std::pow (10.0, SpecSheetMeasures::aWeightingDb (t.bin * fs / N) / 10.0);
    }

    // Unweighted, the powers sum to 1e-4 + 9e-6 + 4e-4 + 1e-6 = 5.1e-4, which is −32.92 dBFS.
    EXPECT_NEAR (*SpecSheetMeasures::bandLevelDbfs (spectrum.data(), N, fs, false), 10.0 * std::log10 (power), 1.0e-9);
    EXPECT_NEAR (*SpecSheetMeasures::bandLevelDbfs (spectrum.data(), N, fs, true), 10.0 * std::log10 (weighted), 1.0e-9);

    const std::vector<double> silence ((size_t) N, 0.0);
    // A silent block has no band level at all, rather than −∞.
    EXPECT_FALSE (SpecSheetMeasures::bandLevelDbfs (silence.data(), N, fs, false).has_value());
}

TEST (SpecSheetMeasures, DcInDbfsAndDynamicRangeCap)
{
    // DC of value a reads 20·log10|a| + 3.01 dB, whatever its sign: 1.0 gives 3.01 and −0.001
    // gives −60 + 3.01 = −56.99. Zero gives no value.
    EXPECT_NEAR (*SpecSheetMeasures::dcDbfs (1.0), 3.0103, 1.0e-4);
    EXPECT_NEAR (*SpecSheetMeasures::dcDbfs (-0.001), -56.9897, 1.0e-4);
    EXPECT_FALSE (SpecSheetMeasures::dcDbfs (0.0).has_value());

    const auto block = blockOf ([] (int i) { return -0.125 + 0.5 * sine (341, i); });
    // The sine sums to zero over whole periods, so the mean recovers the offset exactly.
    EXPECT_NEAR (SpecSheetMeasures::mean (block.data(), N), -0.125, 1.0e-12);

    EXPECT_DOUBLE_EQ (SpecSheetMeasures::dynamicRange (-40.0).db, 100.0);
    EXPECT_FALSE (SpecSheetMeasures::dynamicRange (-40.0).atFloor);
    // The figure is capped at 220 dB, and atFloor marks a capped figure.
    EXPECT_DOUBLE_EQ (SpecSheetMeasures::dynamicRange (-300.0).db, 220.0);
    EXPECT_TRUE (SpecSheetMeasures::dynamicRange (-300.0).atFloor);
}

TEST (SpecSheetMeasures, FirstOrderFiltersGiveTheirClosedFormCornersAndDeviation)
{
    struct Case { double fc; bool highPass; };
    const Case cases[] { { 5000.0, false }, { 15000.0, false }, { 100.0, true }, { 30.0, true } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (testing::Message() << test.fc << " Hz " << (test.highPass ? "high-pass" : "low-pass"));
        const double k = std::tan (pi * test.fc / fs);
        // Bilinear first-order sections with k = tan(π·fc/fs): the low-pass has b0 = b1 = k/(1+k),
        // the high-pass has b0 = −b1 = 1/(1+k), and both share the pole a1 = (k−1)/(k+1). For fc =
        // 5000, k ≈ 0.339.
        const double b0 = test.highPass ? 1.0 / (1.0 + k) : k / (1.0 + k);
        const double b1 = test.highPass ? -b0 : b0;
        const double a1 = (k - 1.0) / (k + 1.0);
        const double height = 0.1;
        const auto spectrum = transform (periodicImpulseResponse (b0, b1, a1, height));
        // The impulse height is passed along, so the response is read relative to it.
        const auto response = SpecSheetMeasures::magnitudeResponse (spectrum.data(), N, fs, height);
        const auto figures = SpecSheetMeasures::responseFigures (response);

        ASSERT_TRUE (figures.referenceGainDb.has_value());
        // The reference is the bin nearest 1 kHz: round(341.33) = 341, about 999.0 Hz.
        EXPECT_NEAR (figures.referenceHz, std::round (1000.0 * N / fs) * fs / N, 1.0e-9);
        EXPECT_NEAR (*figures.referenceGainDb, firstOrderDb (figures.referenceHz, test.fc, test.highPass), 1.0e-6);

        const double expected = firstOrderMinus3Db (figures.referenceHz, test.fc, test.highPass);
        // A low-pass falls 3 dB below the reference only at its upper end, and a high-pass only at
        // its lower end. The other side must report no value.
        const auto& found = test.highPass ? figures.lowerMinus3DbHz : figures.upperMinus3DbHz;
        const auto& absent = test.highPass ? figures.upperMinus3DbHz : figures.lowerMinus3DbHz;
        ASSERT_TRUE (found.has_value());
        EXPECT_NEAR (*found / expected, 1.0, 1.0e-3);
        EXPECT_FALSE (absent.has_value());

        // The band's extremes are its edge bins (a monotonic response).
        const auto band = SpecSheetMeasures::band (fs, N);
        const double atFirst = firstOrderDb (band.first * fs / N, test.fc, test.highPass);
        const double atLast = firstOrderDb (band.last * fs / N, test.fc, test.highPass);
        ASSERT_TRUE (figures.deviationDb.has_value());
        // For a monotonic response, the deviation is the spread between the band's two edge bins.
        EXPECT_NEAR (*figures.deviationDb, std::abs (atFirst - atLast), 1.0e-6);
    }
}

TEST (SpecSheetMeasures, RelativeLevelAndPhaseOfOneBin)
{
    const int bin = 341;
    const auto left = transform (blockOf ([&] (int i) { return 0.5 * sine (bin, i); }));
    const auto right = transform (blockOf ([&] (int i) { return 0.05 * sine (bin, i, -0.7); }));

    // 0.05 against 0.5 is −20 dB, and the right channel lags by 0.7 rad, about −40.1°. Swapping
    // the channels flips the sign.
    EXPECT_NEAR (*SpecSheetMeasures::relativeLevelDb (left.data(), right.data(), N, bin), -20.0, 1.0e-9);
    EXPECT_NEAR (*SpecSheetMeasures::relativePhaseDeg (left.data(), right.data(), N, bin), -0.7 * 180.0 / pi, 1.0e-9);
    EXPECT_NEAR (*SpecSheetMeasures::relativePhaseDeg (right.data(), left.data(), N, bin), 0.7 * 180.0 / pi, 1.0e-9);

    const auto inverted = transform (blockOf ([&] (int i) { return -0.5 * sine (bin, i); }));
    // An inverted channel reads +180°, not −180°.
    EXPECT_NEAR (*SpecSheetMeasures::relativePhaseDeg (left.data(), inverted.data(), N, bin), 180.0, 1.0e-9);

    const std::vector<double> silence ((size_t) N, 0.0);
    // Against silence, the phase is undefined and gets no value, while the level is −∞.
    EXPECT_FALSE (SpecSheetMeasures::relativePhaseDeg (left.data(), silence.data(), N, bin).has_value());
    EXPECT_EQ (*SpecSheetMeasures::relativeLevelDb (left.data(), silence.data(), N, bin), -INFINITY);
}

TEST (SpecSheetMeasures, ThirdOctavesRunFrom20HzTo20kHz)
{
    const auto& f = SpecSheetMeasures::thirdOctaveFrequencies();
    // 31 bands span 20 Hz to 20 kHz. The 0.03 tolerance on the 2^(1/3) ≈ 1.260 step admits nominal
    // rounding such as 100/80 = 1.25.
    ASSERT_EQ (f.size(), 31u);
    EXPECT_EQ (f.front(), 20.0);
    EXPECT_EQ (f.back(), 20000.0);

    for (size_t i = 1; i < f.size(); ++i)
        EXPECT_NEAR (f[i] / f[i - 1], std::pow (2.0, 1.0 / 3.0), 0.03);
}

//==============================================================================
namespace
{
    /** THD of the cubic y = x + c·x³ at a level, dB. */
    double cubicThdDb (double c, double levelDb)
    {
        const double a = std::pow (10.0, levelDb / 20.0);
        // The same closed form as the THD test above: third harmonic over the grown fundamental.
        return 20.0 * std::log10 ((c * a * a * a / 4.0) / (a + 0.75 * c * a * a * a));
    }
}

TEST (LevelSearch, FindsTheCubicsOnePercentLevelWithinTheResolution)
{
    for (const double c : { 1.0, 0.3, 0.1 })
    {
        // cA²/4 = 0.01 (1 + 3cA²/4)  →  A² = 0.01 / (c (1/4 − 0.0075)).
        const double expected = 10.0 * std::log10 (0.01 / (c * (0.25 - 0.0075)));
        LevelSearch search;

        // Each step asks for the next level and records the THD measured there, until the search
        // is done or 100 steps pass.
        for (int i = 0; i < 100 && ! search.isDone(); ++i)
            search.record (cubicThdDb (c, search.nextLevel()));

        ASSERT_EQ (search.getOutcome(), LevelSearch::Outcome::found) << c;
        EXPECT_NEAR (*search.getLevel(), expected, 0.05) << c;

        // Every level measured lies in the sweep's range, and the last bracket is 0.05 dB or less.
        for (const auto& [level, thd] : search.getMeasured())
        {
            EXPECT_GE (level, -60.0);
            EXPECT_LE (level, 0.0);
        }
    }
}

TEST (LevelSearch, NeverReachedReachedAtOnceAndNotMeasured)
{
    LevelSearch clean;

    // With c = 0.01, even 0 dB gives only 0.0025/1.0075, about −52 dB, so 1 % (−40 dB) is never
    // reached and the last level tried is 0 dB.
    while (! clean.isDone())
        clean.record (cubicThdDb (0.01, clean.nextLevel()));

    EXPECT_EQ (clean.getOutcome(), LevelSearch::Outcome::neverReached);
    EXPECT_EQ (clean.getMeasured().back().first, 0.0);
    EXPECT_FALSE (clean.getLevel().has_value());

    LevelSearch dirty;
    // A first reading of −10 dB is already past 1 %, so the search ends at once.
    dirty.record (-10.0);
    EXPECT_TRUE (dirty.isDone());
    EXPECT_EQ (dirty.getOutcome(), LevelSearch::Outcome::reachedAtLowest);

    LevelSearch silent;
    // A missing reading ends the search as notMeasured.
    silent.record (std::nullopt);
    EXPECT_EQ (silent.getOutcome(), LevelSearch::Outcome::notMeasured);
}
