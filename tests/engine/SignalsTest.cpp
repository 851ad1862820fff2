// The per-block test signals and the capture paths (left/right, mid/side, mono, no input,
// more outputs than inputs), in both processing precisions.

#include "tests/engine/EngineTestSupport.h"

// An impulse of 0.5 at sample 0 transforms to 0.5 in every bin with no imaginary part. The first
// 8193 spectrum entries (bins 0 to 8192 of the 16384-sample block) must all be 0.5, and the 8191
// entries after them must be 0.
TEST (Signals, ImpulseHasTheLinearAmplitudeAndAFlatSpectrum)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->linearAmplitude = 0.5;
    // Only the linear amplitude scales the impulse, so a different harmonic amplitude must leave
    // every checked value unchanged.
    engine->harmonicAmplitude = 0.1;   // must not matter
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    EXPECT_EQ (engine->outputLeft[0], 0.5);
    EXPECT_EQ (engine->outputRight[0], 0.5);

    for (int i = 1; i < engine->blockSize; ++i)
        ASSERT_EQ (engine->outputLeft[i], 0.0) << i;

    const double* spectrum = engine->getOutputSpectrum (0);

    for (int k = 0; k <= 8192; ++k)
        ASSERT_NEAR (spectrum[k], 0.5, 1.0e-12) << k;

    for (int k = 1; k < 8192; ++k)
        ASSERT_NEAR (spectrum[8192 + k], 0.0, 1.0e-12) << k;
}

// The delay processor shifts the impulse by 100 samples, so among the first 400 output samples
// only index 100 holds 1.0.
TEST (Signals, DelayedImpulseAppearsAtTheDelay)
{
    DelayProcessor processor (100, 2, false);
    auto engine = makeEngine (processor);
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (engine->outputLeft[i], i == 100 ? 1.0 : 0.0) << i;
}

// The noise mode is checked by its moments over one 16384-sample block. For a uniform variable, x²
// has a standard deviation of about 0.298, so its mean over the block varies by about 0.0023. Both
// tolerances therefore sit many standard deviations wide.
TEST (Signals, NoiseIsUniformInMinusOneToOneAndDiffersBetweenChannels)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (0, 1);
    ASSERT_TRUE (runBlocks (*engine, processor, 1));

    const int n = engine->blockSize;
    double sum = 0.0, sumSquares = 0.0;
    int equal = 0;

    for (int i = 0; i < n; ++i)
    {
        const double x = engine->outputLeft[i];
        ASSERT_GE (x, -1.0);
        ASSERT_LT (x, 1.0);
        sum += x;
        sumSquares += x * x;
        equal += engine->outputLeft[i] == engine->outputRight[i] ? 1 : 0;
    }

    // Uniform on [−1, 1): mean 0 (σ of the mean 0.0045), mean square 1/3.
    EXPECT_NEAR (sum / n, 0.0, 0.03);
    EXPECT_NEAR (sumSquares / n, 1.0 / 3.0, 0.02);
    // Independent noise per channel makes equal left and right samples rare, so fewer than 10 are
    // allowed.
    EXPECT_LT (equal, 10);
}

// 371 whole periods in the block put all energy in bin 371 with magnitude 0.8 · 16384 / 2 =
// 6553.6. The neighbouring bin 372 gets no leakage at all.
TEST (Signals, SineIsAWholeNumberOfPeriodsOnItsBin)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->harmonicAmplitude = 0.8;
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    const int n = engine->blockSize;

    for (int i = 0; i < n; ++i)
    {
        const double expected = 0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 371.0 * i / n);
        ASSERT_NEAR (engine->outputLeft[i], expected, 1.0e-9) << i;
        // Channel 1 of the input copy carries the same sine, so both inputs are driven in this
        // mode.
        ASSERT_NEAR (engine->inputCopy.getSample (1, i), expected, 1.0e-9) << i;
    }

    // The spectrum is read while holding the result lock.
    const juce::ScopedLock sl (engine->resultLock);
    const double* spectrum = engine->getOutputSpectrum (1);
    EXPECT_NEAR (binMagnitude (spectrum, n, 371), 0.8 * n / 2, 1.0e-6);
    EXPECT_NEAR (binMagnitude (spectrum, n, 372), 0.0, 1.0e-6);
}

TEST (Signals, SmpteTonesSitOnTheirBinsFourToOne)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 3);
    ASSERT_TRUE (runBlocks (*engine, processor, 1));

    // 60 Hz and 7 kHz rounded down to whole periods of a 16384-sample block at 44.1 kHz.
    EXPECT_EQ (engine->smptePeriodsLow.load(), 22);
    // 60 · 16384 / 44100 ≈ 22.3 periods rounds down to 22, and 7000 · 16384 / 44100 ≈ 2600.6
    // rounds down to 2600.
    EXPECT_EQ (engine->smptePeriodsHigh.load(), 2600);

    const int n = engine->blockSize;
    const double* spectrum = engine->getOutputSpectrum (0);

    for (int k = 1; k < n / 2; ++k)
    {
        // The low tone has full amplitude (n/2 in its bin). The high tone is scaled by 10^(−12/20)
        // ≈ 0.251, which is −12 dB, about a quarter. Every other bin below n/2 must be empty.
        const double expected = k == 22 ? n / 2.0 : k == 2600 ? 0.25118864315095796 * n / 2.0 : 0.0;
        ASSERT_NEAR (binMagnitude (spectrum, n, k), expected, 1.0e-6) << k;
    }
}

TEST (Signals, MidSideDrivesOnlyTheLeftInputAndCapturesSumAndDifference)
{
    const double feed = 0.3;
    CrossFeedProcessor processor (feed);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    engine->midSide = true;
    ASSERT_TRUE (runBlocks (*engine, processor, 1));

    const int n = engine->blockSize;

    for (int i = 0; i < n; ++i)
    {
        const double x = std::sin (2.0 * juce::MathConstants<double>::pi * 371.0 * i / n);
        // In mid/side mode the right input stays silent.
        ASSERT_EQ (engine->inputCopy.getSample (1, i), 0.0);
        // The captured left holds the sum, 1.3·x, and the captured right holds the difference,
        // 0.7·x, for a feed of 0.3.
        ASSERT_NEAR (engine->outputLeft[i], (1.0 + feed) * x, 1.0e-6) << i;
        ASSERT_NEAR (engine->outputRight[i], (1.0 - feed) * x, 1.0e-6) << i;
    }
}

TEST (Signals, MonoProcessorLeavesTheRightChannelAloneAndWritesZerosInMidSide)
{
    PolynomialProcessor processor (0.0, 0.1, 1, false);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    // Filling the right output and residual with 7 exposes any write to them, since a one-channel
    // processor must leave both untouched.
    std::fill (engine->outputRight.get(), engine->outputRight.get() + engine->blockSize, 7.0);
    std::fill (engine->residualRight.get(), engine->residualRight.get() + engine->blockSize, 7.0);
    ASSERT_TRUE (runBlocks (*engine, processor, 3));

    EXPECT_EQ (engine->workBuffer.getNumChannels(), 1);
    EXPECT_EQ (engine->outputRight[100], 7.0);
    EXPECT_EQ (engine->residualRight[100], 7.0);
    EXPECT_NE (engine->outputLeft[100], 0.0);

    // The left channel alone decides THD: the stale right channel must not be averaged in.
    EXPECT_NEAR (engine->getThd(), toDb (0.025 / 1.075), 0.01);

    engine->midSide = true;
    ASSERT_TRUE (runBlocks (*engine, processor, 1));

    for (int i = 0; i < engine->blockSize; ++i)
    {
        // With mid/side on, a mono processor has no pair to form sum and difference from, so both
        // captures are zeroed for the whole block.
        ASSERT_EQ (engine->outputLeft[i], 0.0);
        ASSERT_EQ (engine->outputRight[i], 0.0);
    }
}

// The parameter is true for double-precision processing and false for single.
class PrecisionTest : public ::testing::TestWithParam<bool> {};

TEST_P (PrecisionTest, OnlyTheInputChannelsReachTheOutputs)
{
    MonoToStereoProcessor processor (GetParam());
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 2);
    // A 7 pre-filled in the right output must survive, because only input channels are carried
    // back to the captures.
    std::fill (engine->outputRight.get(), engine->outputRight.get() + engine->blockSize, 7.0);
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    EXPECT_EQ (engine->workBuffer.getNumChannels(), 2);

    for (int i = 0; i < engine->blockSize; ++i)
    {
        const double x = std::sin (2.0 * juce::MathConstants<double>::pi * 371.0 * i / engine->blockSize);
        ASSERT_NEAR (engine->outputLeft[i], x, 1.0e-6) << i;
        ASSERT_EQ (engine->outputRight[i], 7.0) << i;
    }
}

TEST_P (PrecisionTest, ProcessorWithoutInputsIsCapturedAndKeepsTheTimeBase)
{
    GeneratorProcessor processor (0.25, GetParam());
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (3, 7);
    // Three 16384-sample blocks at 44.1 kHz last about 1.11 s, well inside the first burst.
    ASSERT_TRUE (runBlocks (*engine, processor, 3));

    EXPECT_EQ (engine->getNumMeasuredChannels(), 0);

    // In double precision the block is processed in place and channel 0 is captured; in
    // single precision only input channels are carried back, i.e. none.
    const double expected = GetParam() ? 0.25 : 0.0;

    for (int i = 0; i < engine->blockSize; ++i)
        ASSERT_EQ (engine->outputLeft[i], expected) << i;

    // The burst cycle (2 + 1 + 2 + 1 s) is longer than three blocks, so the counter has
    // simply advanced by them.
    EXPECT_EQ (engine->sampleCounter.load(), 3 * engine->blockSize);
}

TEST_P (PrecisionTest, ProcessorIsCalledInSubBlocksOf1024)
{
    PassThroughProcessor processor (2, 2, GetParam());
    auto engine = makeEngine (processor);
    ASSERT_TRUE (runBlocks (*engine, processor, 2));

    // Two blocks of 16384 samples, fed 1024 at a time, make 32 processor calls.
    EXPECT_EQ (processor.calls.load(), 2 * 16384 / 1024);
    EXPECT_EQ (processor.getProcessingPrecision() == juce::AudioProcessor::doublePrecision, GetParam());
}

// The parameter is turned into a readable suffix, so the tests are named by precision instead of
// by index.
INSTANTIATE_TEST_SUITE_P (BothPrecisions, PrecisionTest, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? std::string ("Double") : std::string ("Single"); });
