// THD, THD+N, gain and the default test tone, against closed-form results of memoryless
// polynomials and of the notch filter's own transfer function.

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/PollUntil.h"

#include <complex>

namespace
{
    struct PolynomialCase
    {
        double a, b, amplitude;
        bool doublePrecision;
    };

    /** Harmonic amplitudes of y = x + a x² + b x³ for x = A sin ωt:
        fundamental A + 3bA³/4, second aA²/2, third bA³/4, DC aA²/2. */
    struct PolynomialHarmonics
    {
        explicit PolynomialHarmonics (const PolynomialCase& c)
            : fundamental (c.amplitude + 0.75 * c.b * std::pow (c.amplitude, 3.0)),
              second (0.5 * c.a * c.amplitude * c.amplitude),
              third (0.25 * c.b * std::pow (c.amplitude, 3.0)),
              dc (0.5 * c.a * c.amplitude * c.amplitude) {}

        double fundamental, second, third, dc;
    };

    /** |H| of the Q = 5 notch at f0 evaluated at f, from its bilinear design:
        n = 1/tan (π f0 / fs), H(z) = c1 ((1 + n²) + 2 (1 − n²) z⁻¹ + (1 + n²) z⁻²) /
        (1 + 2 c1 (1 − n²) z⁻¹ + c1 (1 − n/Q + n²) z⁻²). */
    double notchMagnitude (double f0, double f, double fs)
    {
        const double q = 5.0;
        const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * f0 / fs);
        const double c1 = 1.0 / (1.0 + n / q + n * n);
        const double b0 = c1 * (1.0 + n * n), b1 = 2.0 * c1 * (1.0 - n * n), b2 = b0;
        const double a1 = b1, a2 = c1 * (1.0 - n / q + n * n);
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / fs);
        const auto z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
}

class PolynomialMeasures : public ::testing::TestWithParam<PolynomialCase> {};

TEST_P (PolynomialMeasures, ThdAndGainMatchTheHarmonicsOfThePolynomial)
{
    const auto c = GetParam();
    PolynomialProcessor processor (c.a, c.b, 2, c.doublePrecision);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = c.amplitude;
    ASSERT_TRUE (runBlocks (*engine, processor, 3));

    const PolynomialHarmonics h (c);
    const double expectedThd = toDb (std::hypot (h.second, h.third) / h.fundamental);
    EXPECT_NEAR (engine->getThd(), expectedThd, 0.01);

    const double expectedGain = toDb (h.fundamental / c.amplitude);
    EXPECT_NEAR (engine->getGainAtTestFrequency (0), expectedGain, 0.001);
    EXPECT_NEAR (engine->getGainAtTestFrequency (1), expectedGain, 0.001);
}

INSTANTIATE_TEST_SUITE_P (Cases, PolynomialMeasures, ::testing::Values (
    PolynomialCase { 0.0,  0.1,  1.0,  false },   // cubic only: −32.0 dB
    PolynomialCase { 0.0,  0.1,  1.0,  true },
    PolynomialCase { 0.0,  0.01, 0.5,  true },    // weak: about −64 dB
    PolynomialCase { 0.05, 0.02, 0.8,  false },   // second and third together
    PolynomialCase { 0.2,  0.0,  0.3,  true }));  // second only

TEST (Measures, ThdPlusNoiseIsTheCubicHarmonicLeftByTheNotch)
{
    const double a = 0.0, b = 0.1, amplitude = 0.9;
    PolynomialProcessor processor (a, b, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = amplitude;
    ASSERT_TRUE (runBlocks (*engine, processor, 4));

    const PolynomialHarmonics h ({ a, b, amplitude, true });
    const double fs = 44100.0, f0 = 371.0 * fs / 16384.0;
    const double residualThird = h.third * notchMagnitude (f0, 3.0 * f0, fs);
    EXPECT_NEAR (engine->getThdN(), toDb (residualThird / h.fundamental), 0.01);
}

TEST (Measures, ThdPlusNoiseOfAPureToneIsFarBelowItsDistortion)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    ASSERT_TRUE (runBlocks (*engine, processor, 4));

    EXPECT_LT (engine->getThdN(), -120.0);
}

TEST (Measures, ThdPlusNoiseOfADoublePrecisionPassThroughIsAtTheRoundingFloor)
{
    // In double precision nothing but rounding separates the output from the tone, so the
    // notch must sit on the tone to the last bits: THD+N reads at the level of the THD.
    struct Case { float sampleRate; int blockSize; int periods; };

    for (auto c : { Case { 44100.0f, 16384, 371 }, Case { 48000.0f, 32768, 100 }, Case { 96000.0f, 65536, 12345 },
                    Case { 44100.0f, 16384, 5000 } })
    {
        PassThroughProcessor processor (2, 2, true);
        auto engine = makeEngine (processor, c.sampleRate, c.blockSize);
        engine->numOfSinePeriods = c.periods;
        engine->updateNotchFilter();
        engine->applyAnalysisMode (1, 2);
        ASSERT_TRUE (runBlocks (*engine, processor, 4));

        EXPECT_LE (engine->getThdN(), -200.0) << c.sampleRate << " Hz, N = " << c.blockSize << ", " << c.periods << " periods";
    }
}

TEST (Measures, HalfGainReadsMinusSixDecibels)
{
    GainProcessor processor (0.5);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = 0.25;
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    EXPECT_NEAR (engine->getGainAtTestFrequency (0), -6.0206, 0.001);
    EXPECT_NEAR (engine->getGainAtTestFrequency (1), -6.0206, 0.001);
}

TEST (Measures, TanhDistortsOnlyInOddHarmonics)
{
    // tanh is odd: its even harmonics vanish, so THD equals the odd-harmonic ratio, which
    // is computed here from an independent DFT of tanh (A sin) over one period.
    const double amplitude = 0.7;
    TanhProcessor processor (2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = amplitude;
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    const int points = 4096;
    double harmonicPower = 0.0, fundamental = 0.0;

    for (int k = 1; k < 60; ++k)
    {
        double s = 0.0;

        for (int i = 0; i < points; ++i)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * i / points;
            s += std::tanh (amplitude * std::sin (phase)) * std::sin (k * phase);
        }

        const double coefficient = 2.0 * s / points;

        if (k == 1)
            fundamental = std::abs (coefficient);
        else if (k * 371 < 8192)
            harmonicPower += coefficient * coefficient;
    }

    EXPECT_NEAR (engine->getThd(), toDb (std::sqrt (harmonicPower) / fundamental), 0.01);
}

TEST (Measures, ThdIsRateLimitedToOncePerSecond)
{
    PolynomialProcessor processor (0.0, 0.1, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    ASSERT_TRUE (runBlocks (*engine, processor, 2));
    const double first = engine->getThd();

    // Each start lets the next request recompute; within the second after it, the
    // cached value stands even though the signal changed. Two requests that happen to lie
    // more than a second apart (a test thread held up on a loaded machine) show nothing
    // either way, so the pair is then made again.
    for (int attempt = 0;; ++attempt)
    {
        ASSERT_LT (attempt, 50) << "never two requests within a second";
        processor.b = 0.01;
        engine->harmonicAmplitude = 1.0;
        ASSERT_TRUE (runBlocks (*engine, processor, 2));

        const auto before = juce::Time::getMillisecondCounter();
        const double recomputed = engine->getThd();
        EXPECT_LT (recomputed, first - 15.0);
        processor.b = 0.1;
        engine->harmonicAmplitude = 0.5;
        const double again = engine->getThd();

        if (juce::Time::getMillisecondCounter() - before < 1000)
        {
            EXPECT_EQ (again, recomputed);
            break;
        }
    }
}

TEST (Measures, AFigureOfTheToneBeforeIsNeverHandedOutAfterAFrequencyChange)
{
    // y = x + 0.1 x³ at amplitude 1: a third harmonic of 0.025 against a fundamental of
    // 1.075, −32.6 dB. Above a quarter of the rate no harmonic of the tone lies below
    // Nyquist, so the new tone's THD is "not measured", never the old tone's figure, even
    // when it is asked for within the second a figure is kept for.
    PolynomialProcessor processor (0.0, 0.1, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    ASSERT_TRUE (runBlocks (*engine, processor, 2));
    const double first = engine->getThd();
    ASSERT_NEAR (first, 20.0 * std::log10 (0.025 / 1.075), 0.1);

    engine->numOfSinePeriods = engine->blockSize / 2 - 100;
    engine->updateNotchFilter();
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    EXPECT_TRUE (std::isnan (engine->getThd()));
}

TEST (Measures, NoSignalGivesZeroDecibelsInsteadOfDividingByZero)
{
    GainProcessor processor (0.0);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    EXPECT_EQ (engine->getThd(), 0.0);
    EXPECT_EQ (engine->getThdN(), 0.0);
    EXPECT_NEAR (engine->getGainAtTestFrequency (0), -300.0, 1.0e-6);
}

TEST (Measures, StoredPeriodsOutsideTheBandArePlayedAndMeasuredClampedBelowNyquist)
{
    // 0 periods is DC, N/2 is Nyquist (a sine sampled at phase 0 there is all zeros) and
    // more folds back: the engine plays and measures 1 … N/2 − 1 whatever a view stored.
    struct Case { int stored, played; };

    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);

    for (auto c : { Case { 0, 1 }, Case { -3, 1 }, Case { 8192, 8191 }, Case { 20000, 8191 }, Case { 8191, 8191 }, Case { 1, 1 } })
    {
        engine->numOfSinePeriods = c.stored;
        engine->updateNotchFilter();
        ASSERT_TRUE (runBlocks (*engine, processor, 2));

        EXPECT_EQ (engine->getSinePeriods(), c.played) << c.stored;
        EXPECT_EQ (engine->getTestBin(), c.played) << c.stored;

        for (int n = 0; n < 16384; n += 97)
            ASSERT_NEAR (engine->outputLeft[n], std::sin (2.0 * juce::MathConstants<double>::pi * c.played * n / 16384.0), 1.0e-9)
                << c.stored << " at " << n;

        EXPECT_NEAR (engine->getGainAtTestFrequency (0), 0.0, 1.0e-6) << c.stored;
        EXPECT_NEAR (engine->getGainAtTestFrequency (1), 0.0, 1.0e-6) << c.stored;
    }
}

TEST (Measures, StoredSettingOutsideTheBandIsClampedWhenTheEngineIsBuilt)
{
    for (auto [stored, kept] : { std::make_pair (9000, 8191), std::make_pair (8192, 8191), std::make_pair (0, 1),
                                 std::make_pair (-40, 1), std::make_pair (500, 500) })
    {
        juce::PropertySet settings;
        settings.setValue ("numofsineperiods", stored);
        PassThroughProcessor processor (2, 2);
        AudioThread engine (&processor, 44100.0f, 16384, &settings);
        EXPECT_EQ (engine.numOfSinePeriods.load(), kept) << stored;
    }
}

TEST (Measures, ThdAboveAQuarterOfTheRateIsNotMeasuredRatherThanZero)
{
    // From bin N/4 on, not even the second harmonic lies below Nyquist: there is no THD,
    // which must not read as a figure. One bin lower the second harmonic still fits.
    PolynomialProcessor processor (0.1, 0.0, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = 0.5;

    engine->numOfSinePeriods = 4095;
    ASSERT_TRUE (runBlocks (*engine, processor, 2));
    EXPECT_NEAR (engine->getThd(), toDb (0.5 * 0.1 * 0.25 / 0.5), 0.01);

    for (int periods : { 4096, 6000, 8191 })
    {
        engine->numOfSinePeriods = periods;
        ASSERT_TRUE (runBlocks (*engine, processor, 2));
        EXPECT_TRUE (std::isnan (engine->getThd())) << periods << ": " << engine->getThd();
        EXPECT_TRUE (std::isfinite (engine->getThdN())) << periods;
    }
}

TEST (Measures, DefaultTestToneIsTheLastWholePeriodCountBelowOneKilohertz)
{
    struct Case { float fs; int blockSize; int periods; };

    for (auto c : { Case { 44100.0f, 16384, 371 }, Case { 48000.0f, 16384, 341 }, Case { 44100.0f, 32768, 743 },
                    Case { 96000.0f, 65536, 682 } })
    {
        PassThroughProcessor processor (2, 2);
        AudioThread engine (&processor, c.fs, c.blockSize);
        EXPECT_EQ (engine.numOfSinePeriods.load(), c.periods) << c.fs << " " << c.blockSize;
        EXPECT_LT (c.periods * c.fs / c.blockSize, 1000.0f);
        EXPECT_GE ((c.periods + 1) * c.fs / c.blockSize, 1000.0f);
    }
}

TEST (Measures, StoredSettingsReplaceTheDefaults)
{
    juce::PropertySet settings;
    settings.setValue ("harm_sig_amp", -6.0);
    settings.setValue ("lin_sig_amp", -20.0);
    settings.setValue ("numofsineperiods", 100);
    settings.setValue ("dynamicResponseMin", -60.0);
    settings.setValue ("dynamicResponseMax", -10.0);
    settings.setValue ("dynamicResponseStep", 2.0);
    settings.setValue ("att_rel_t2", 0.5);
    settings.setValue ("att_rel_dB3", -40.0);

    PassThroughProcessor processor (2, 2);
    AudioThread engine (&processor, 44100.0f, 16384, &settings);

    EXPECT_NEAR (engine.harmonicAmplitude.load(), std::pow (10.0, -6.0 / 20.0), 1.0e-12);
    EXPECT_NEAR (engine.linearAmplitude.load(), 0.1, 1.0e-12);
    EXPECT_EQ (engine.numOfSinePeriods.load(), 100);
    EXPECT_EQ (engine.dynamicResponseSteps.load(), 26);
    ASSERT_EQ (engine.dynamicResponseLeft.size(), 26u);
    EXPECT_FLOAT_EQ (engine.dynamicResponseLeft[25], -10.0f);
    EXPECT_FLOAT_EQ (engine.attackReleaseTimes[1].load(), 0.5f);
    EXPECT_FLOAT_EQ (engine.attackReleaseLevels[2].load(), -40.0f);
    EXPECT_FLOAT_EQ (engine.attackReleaseTimes[0].load(), 1.0f);
}

TEST (Measures, ThdPlusNoiseAfterATestToneChangeIsNoFigureUntilTheNewToneHasSettled)
{
    // While the engine runs, the block captured last still holds the tone before the change:
    // held against the new tone's bin and notch it read +30 … +144 dB. Until a block of the new
    // tone has passed the settled notch there is no figure; after it, the closed form.
    const double b = 0.1, amplitude = 0.9;
    PolynomialProcessor processor (0.0, b, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = amplitude;
    processor.stopAfterSamples (nullptr, -1);
    ASSERT_TRUE (engine->startThread());

    const PolynomialHarmonics h ({ 0.0, b, amplitude, true });
    const double fs = 44100.0;

    auto waitForBlocks = [&] (int count)
    {
        const auto until = engine->blocksProcessed.load() + count;
        return TestPolling::pollUntil ([&] { return engine->blocksProcessed.load() >= until; }, 120000, 1);
    };

    ASSERT_TRUE (waitForBlocks (3));

    for (int periods : { 1001, 371, 2047 })
    {
        EngineFactory::setSinePeriods (*engine, periods);
        EXPECT_TRUE (std::isnan (engine->getThdN())) << periods << " periods: " << engine->getThdN();
        EXPECT_TRUE (std::isnan (engine->getThd())) << periods << " periods: " << engine->getThd();

        ASSERT_TRUE (waitForBlocks (3));
        const double f0 = periods * fs / 16384.0;
        EXPECT_NEAR (engine->getThdN(), toDb (h.third * notchMagnitude (f0, 3.0 * f0, fs) / h.fundamental), 0.05) << periods;
    }

    engine->stopThread (10000);
}
