// The multi-block procedures: stepped frequencies, stepped levels, the attack/release ring
// and the two sweep captures with their hand-over.

#include "tests/engine/EngineTestSupport.h"

#include "engine/DynamicResponseRamp.h"
#include "tests/engine/HostedProcessor.h"
#include "engine/SteppedFrequencyTable.h"

#include <set>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
}

//==============================================================================
TEST (SteppedFrequencies, TableHoldsBinsTwoToTenThenTenPercentStepsBelowNyquist)
{
    struct Case { float fs; int blockSize; };

    for (auto c : { Case { 44100.0f, 16384 }, Case { 48000.0f, 32768 }, Case { 96000.0f, 65536 } })
    {
        juce::Array<float> table;
        SteppedFrequencyTable::build (table, c.fs, c.blockSize);

        // The bin sequence written out independently: +1 up to 10, then ×1.101 truncated.
        std::vector<int> bins;

        for (int bin = 2; bin * (double) c.fs / c.blockSize < c.fs / 2.0; bin = bin <= 9 ? bin + 1 : (int) (bin * 1.101))
            bins.push_back (bin);

        ASSERT_EQ ((size_t) table.size(), bins.size()) << c.fs;

        for (size_t i = 0; i < bins.size(); ++i)
            ASSERT_NEAR (table[(int) i], bins[i] * (double) c.fs / c.blockSize, 1.0e-3) << i;
    }

    juce::Array<float> table;
    SteppedFrequencyTable::build (table, 44100.0f, 16384);
    EXPECT_NEAR (table[0], 5.38, 0.005);
    EXPECT_NEAR (table[1], 8.07, 0.005);
    EXPECT_NEAR (table[2], 10.77, 0.005);
    EXPECT_NEAR (table[9], 11 * 44100.0 / 16384, 1.0e-3);   // 10 → 11, the first 10 % step
    EXPECT_NEAR (table[19], 22 * 44100.0 / 16384, 1.0e-3);  // … 20 → 22
}

TEST (SteppedFrequencies, SettleBlocksGrowWithTheRateAndNeverReachZero)
{
    const std::pair<float, int> cases[] { { 8000.0f, 10 }, { 22050.0f, 10 }, { 44100.0f, 10 }, { 48000.0f, 10 },
                                          { 88200.0f, 20 }, { 96000.0f, 20 }, { 176400.0f, 40 }, { 192000.0f, 40 } };

    for (auto [fs, blocks] : cases)
        EXPECT_EQ (SteppedFrequencyTable::settleBlocks (fs), blocks) << fs;
}

class SteppedSweepRun : public ::testing::TestWithParam<std::pair<float, int>> {};

TEST_P (SteppedSweepRun, EachFrequencyIsMeasuredOnTheLastOfItsSettlingBlocks)
{
    const auto [fs, settle] = GetParam();
    const double a = 0.0, b = 0.1, amplitude = 0.5;
    PolynomialProcessor processor (a, b, 2, true);
    auto engine = makeEngine (processor, fs);
    engine->applyAnalysisMode (1, 4);
    engine->harmonicAmplitude = amplitude;

    ASSERT_TRUE (runBlocks (*engine, processor, 3 * settle + settle / 2));

    const double fundamental = amplitude + 0.75 * b * std::pow (amplitude, 3.0);
    const double third = 0.25 * b * std::pow (amplitude, 3.0);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (engine->sweepThd[i], toDb (third / fundamental), 0.01) << i;
        EXPECT_NEAR (engine->sweepGainLeft[i], toDb (fundamental / amplitude), 0.001) << i;
        EXPECT_NEAR (engine->sweepGainRight[i], toDb (fundamental / amplitude), 0.001) << i;
    }

    for (int i = 3; i < engine->sweepThd.size(); ++i)
    {
        ASSERT_EQ (engine->sweepThd[i], -500.0f) << i;
        ASSERT_EQ (engine->sweepGainLeft[i], -500.0f) << i;
    }

    EXPECT_EQ (engine->sweepIndex, 3);
    EXPECT_EQ (engine->settleCounter, settle / 2);
}

INSTANTIATE_TEST_SUITE_P (Rates, SteppedSweepRun, ::testing::Values (std::make_pair (44100.0f, 10),
                                                                     std::make_pair (96000.0f, 20),
                                                                     std::make_pair (22050.0f, 10)));

TEST (SteppedFrequencies, RestartBeginsAtTheFirstFrequencyAndKeepsEarlierResults)
{
    GainProcessor processor (0.5);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 4);
    ASSERT_TRUE (runBlocks (*engine, processor, 20));

    processor.gain = 0.25;
    ASSERT_TRUE (runBlocks (*engine, processor, 10));

    EXPECT_NEAR (engine->sweepGainLeft[0], -12.041, 0.001);
    EXPECT_NEAR (engine->sweepGainLeft[1], -6.021, 0.001);
    EXPECT_EQ (engine->sweepGainLeft[2], -500.0f);
}

//==============================================================================
TEST (DynamicResponse, OneRampMeasuresAll101LevelsThroughAHalfGain)
{
    GainProcessor processor (0.5);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (3, 6);

    for (int i = 0; i < 101; ++i)
        ASSERT_EQ (engine->dynamicResponseLeft[(size_t) i], -100.0f + i);   // filled with the input levels

    // Each level is held for holdLength + 1 = 5 blocks and measured on the last.
    ASSERT_TRUE (runBlocks (*engine, processor, 101 * 5));

    for (int i = 0; i < 101; ++i)
    {
        ASSERT_NEAR (engine->dynamicResponseLeft[(size_t) i], -100.0 + i + toDb (0.5), 0.001) << i;
        ASSERT_NEAR (engine->dynamicResponseRight[(size_t) i], -100.0 + i + toDb (0.5), 0.001) << i;
    }

    // After the top level come five silent levels below the bottom one.
    EXPECT_FLOAT_EQ (engine->dynamicLevel.load(), -105.0f);
}

TEST (DynamicResponse, MonoInputMeasuresMinus300OnTheRight)
{
    GainProcessor processor (1.0, 1);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (3, 6);
    engine->setDynamicResponseRange (-20.0f, 0.0f, 5.0f);
    engine->holdLength = 0;
    ASSERT_TRUE (runBlocks (*engine, processor, 5));

    ASSERT_EQ (engine->dynamicResponseRight.size(), 5u);

    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (engine->dynamicResponseLeft[i], -20.0 + 5.0 * (double) i, 0.001) << i;
        EXPECT_EQ (engine->dynamicResponseRight[i], -300.0f) << i;
    }
}

TEST (DynamicResponse, LevelPastTheLastSlotIsPlayedButNotStored)
{
    // 100 / 0.7 is not whole: 143 slots for −100 … −0.6 dB, then +0.1 dB is still played
    // (it is below max + step / 2) but has no slot.
    EXPECT_EQ (DynamicResponseRamp::stepCount (-100.0f, 0.0f, 0.7f), 143);
    EXPECT_EQ (DynamicResponseRamp::slotForLevel (-100.0f, -100.0f, 0.7f, 143), 0);
    EXPECT_EQ (DynamicResponseRamp::slotForLevel (-100.0f + 142 * 0.7f, -100.0f, 0.7f, 143), 142);
    EXPECT_EQ (DynamicResponseRamp::slotForLevel (0.1f, -100.0f, 0.7f, 143), -1);
    EXPECT_EQ (DynamicResponseRamp::slotForLevel (-100.5f, -100.0f, 0.7f, 143), -1);
    EXPECT_NEAR (DynamicResponseRamp::nextLevel (-0.6f, -100.0f, 0.0f, 0.7f), 0.1f, 1.0e-5);
    EXPECT_FLOAT_EQ (DynamicResponseRamp::nextLevel (0.1f, -100.0f, 0.0f, 0.7f), -103.5f);

    GainProcessor processor (1.0);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (3, 6);
    engine->setDynamicResponseRange (-3.0f, 0.0f, 0.7f);   // slots −3, −2.3, −1.6, −0.9, −0.2; +0.5 has none
    engine->holdLength = 0;
    ASSERT_TRUE (runBlocks (*engine, processor, 6));

    ASSERT_EQ (engine->dynamicResponseLeft.size(), 5u);

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (engine->dynamicResponseLeft[i], -3.0 + 0.7 * (double) i, 0.001) << i;
}

//==============================================================================
TEST (AttackRelease, RingHoldsOneCycleOfTheBurstsAtTheirCyclePositions)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->setAttackReleaseParameters (1.0f, 2.0f, 1.0f, -20.0f, 0.0f, -20.0f);
    engine->applyAnalysisMode (3, 7);

    const int ring = engine->attackReleaseBuffer.getNumSamples();
    const int n = engine->blockSize;
    ASSERT_EQ (ring, 6 * 44100);

    // 17 blocks cover the cycle once and spill 13928 samples of the next pre-roll.
    ASSERT_TRUE (runBlocks (*engine, processor, 17));
    EXPECT_EQ (engine->attackReleaseWritePos, 17 * n - ring);

    const double dt = 1.0 / 44100.0;

    for (int j = 0; j < ring; ++j)
    {
        const double t = j * dt;
        const double level = t < 2.0 ? 0.0 : t < 3.0 ? 0.1 : t < 5.0 ? 1.0 : t < 6.0 ? 0.1 : 0.0;
        const double expected = level * std::sin (2.0 * pi * 371.0 * (j % n) / n);
        ASSERT_NEAR (engine->attackReleaseBuffer.getSample (0, j), expected, 1.0e-9) << j;
        ASSERT_NEAR (engine->attackReleaseBuffer.getSample (1, j), expected, 1.0e-9) << j;
    }
}

TEST (AttackRelease, RingShorterThanABlockWrapsWithinIt)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor, 8000.0f, 32768);
    engine->setAttackReleaseParameters (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);   // 2 s = 16000 samples
    engine->applyAnalysisMode (3, 7);
    ASSERT_EQ (engine->attackReleaseBuffer.getNumSamples(), 16000);

    ASSERT_TRUE (runBlocks (*engine, processor, 1));
    EXPECT_EQ (engine->attackReleaseWritePos, 32768 % 16000);
}

//==============================================================================
namespace
{
    /** Pass-through with a reported delay that checks, before every block, that no
        published capture is the one the engine is about to write. */
    class PublicationWatcher : public DelayProcessor
    {
    public:
        using DelayProcessor::DelayProcessor;

        void beforeProcessing (juce::int64) override
        {
            if (engine == nullptr)
                return;

            const double* hammerstein = engine->hammersteinLeft.load();
            const double* longSweep = engine->sweep2DLeft.load();

            if (hammerstein != nullptr)
            {
                ++hammersteinChecks;
                violations += hammerstein == engine->hammersteinBufferLeft[engine->hammersteinWriteIndex].data() ? 1 : 0;
                published.insert (hammerstein);
            }

            if (longSweep != nullptr)
            {
                ++longSweepChecks;
                violations += longSweep == engine->sweep2DBufferLeft[engine->sweep2DWriteIndex].data() ? 1 : 0;
            }
        }

        AudioThread* engine = nullptr;
        int violations = 0, hammersteinChecks = 0, longSweepChecks = 0;
        std::set<const double*> published;
    };
}

TEST (LongSweep, CaptureIsOnePeriodOfTheSweepAlignedDespiteTheLatency)
{
    PublicationWatcher processor (300, 2, true);
    auto engine = makeEngine (processor);
    processor.engine = engine.get();
    engine->applyAnalysisMode (1, 5);
    engine->harmonicAmplitude = 0.5;

    const int period = (int) (44100.0f * (262144.0 / 44100.0f));
    ASSERT_TRUE (runBlocks (*engine, processor, 3 * period / engine->blockSize + 1));

    EXPECT_EQ (processor.violations, 0);
    EXPECT_GT (processor.longSweepChecks, 0);
    ASSERT_TRUE (engine->sweep2DReady.load());

    const double* left = engine->sweep2DLeft.load();
    const double* right = engine->sweep2DRight.load();
    ASSERT_NE (left, nullptr);

    // φ(t) = 2π f1 T / ln (f2/f1) · (e^(t ln (f2/f1) / T) − 1), 20 Hz to 22.05 kHz.
    const double T = 262144.0 / 44100.0f, f1 = 20.0, f2 = 22050.0, dt = 1.0 / 44100.0f;

    for (int p = 0; p < period; ++p)
    {
        const double t = p * dt;
        const double expected = 0.5 * std::sin (2.0 * pi * f1 * T / std::log (f2 / f1) * (std::exp (t * std::log (f2 / f1) / T) - 1.0));
        ASSERT_NEAR (left[p], expected, 1.0e-6) << p;
        ASSERT_NEAR (right[p], expected, 1.0e-6) << p;
    }
}

TEST (LongSweep, LinearSweepFollowsItsPhaseLaw)
{
    PassThroughProcessor processor (1, 1, true);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (1, 5);
    engine->sweep2DLogarithmic = 0;
    engine->sweep2DStart = 100.0;
    engine->sweep2DEnd = 1000.0;
    ASSERT_TRUE (runBlocks (*engine, processor, 3));

    // A linear sweep from f1 to f2 over T has the instantaneous frequency f1 + (f2 − f1) t / T,
    // so φ(t) = 2π (f1 t + (f2 − f1) t² / 2T): the sweep as it was played, captured in place.
    const double T = 262144.0 / 44100.0f, dt = 1.0 / 44100.0f;

    for (int p = 0; p < 3 * engine->blockSize; p += 7)
    {
        const double t = p * dt;
        ASSERT_NEAR (engine->sweep2DBufferLeft[0][(size_t) p], std::sin (2.0 * pi * (100.0 * t + 900.0 * t * t / (2.0 * T))), 1.0e-9) << p;
    }
}

TEST (Hammerstein, CapturesRotateThroughThreePairsAndMatchTheExcitation)
{
    PublicationWatcher processor (300, 2, true);
    auto engine = makeEngine (processor);
    processor.engine = engine.get();
    engine->setHammersteinSweep (1.0, 20.0, 20000.0);
    engine->applyAnalysisMode (2, 0);
    engine->harmonicAmplitude = 0.5;

    // Eight periods of 44100 samples: four published captures.
    ASSERT_TRUE (runBlocks (*engine, processor, 8 * 44100 / engine->blockSize + 1));

    EXPECT_EQ (processor.violations, 0);
    EXPECT_GT (processor.hammersteinChecks, 0);
    EXPECT_EQ (processor.published.size(), 3u);
    EXPECT_FALSE (engine->hammersteinPublishing.load());

    const double* left = engine->hammersteinLeft.load();
    ASSERT_NE (left, nullptr);

    // x(t) = A sin (2π f1 L (e^(t/L) − 1)), L = T / ln (f2/f1), under a 0.4 s raised-cosine fade-in.
    const double sweepRate = 1.0 / std::log (1000.0), dt = 1.0 / 44100.0;

    for (int p = 0; p < 44100; ++p)
    {
        const double t = p * dt;
        const double fade = t < 0.4 ? 0.5 * (1.0 - std::cos (pi * t / 0.4)) : 1.0;
        const double expected = 0.5 * fade * std::sin (2.0 * pi * 20.0 * sweepRate * (std::exp (t / sweepRate) - 1.0));
        ASSERT_NEAR (left[p], expected, 1.0e-9) << p;
    }
}

TEST (Hammerstein, WithoutLatencyTheFirstCaptureIsPublishedAtTheEndOfTheSecondPeriod)
{
    // Two periods of 44100 samples end inside the sixth block of 16384.
    for (auto [blocks, publishedYet] : { std::make_pair (5, false), std::make_pair (6, true) })
    {
        PassThroughProcessor processor (2, 2, true);
        auto engine = makeEngine (processor);
        engine->setHammersteinSweep (1.0, 20.0, 20000.0);
        engine->applyAnalysisMode (2, 0);
        ASSERT_TRUE (runBlocks (*engine, processor, blocks));
        EXPECT_EQ (engine->hammersteinLeft.load() != nullptr, publishedYet) << blocks;
    }
}

TEST (Hammerstein, NewSweepClearsTheCapturesAndThePublishedPointers)
{
    PassThroughProcessor processor (2, 2, true);
    auto engine = makeEngine (processor);
    engine->setHammersteinSweep (0.5, 20.0, 20000.0);
    engine->applyAnalysisMode (2, 0);
    processor.stopAfterSamples (engine.get(), 1000 * 16384);
    ASSERT_TRUE (engine->startThread());

    while (engine->hammersteinLeft.load() == nullptr)
        juce::Thread::sleep (1);

    // Called while the Hammerstein mode runs: it must not leave the loop writing into, or a
    // reader pointing at, the buffers it frees.
    engine->setHammersteinSweep (0.25, 20.0, 20000.0);
    EXPECT_EQ (engine->hammersteinBufferLeft[0].size(), (size_t) 11025);
    EXPECT_TRUE (engine->isThreadRunning());

    const double* published = engine->hammersteinLeft.load();
    const bool pointsIntoNewBuffers = published == nullptr
                                   || published == engine->hammersteinBufferLeft[0].data()
                                   || published == engine->hammersteinBufferLeft[1].data()
                                   || published == engine->hammersteinBufferLeft[2].data();
    EXPECT_TRUE (pointsIntoNewBuffers);
    engine->stopThread (5000);
}

//==============================================================================
namespace
{
    /** The reference delay plug-in (64 samples, reported through its LV2 latency port) in
        an engine at 44.1 kHz with 16384-sample blocks, and the first capture the engine
        published after its start, copied at the start of the block after publication. */
    struct ReportedDelayRun
    {
        ReportedDelayRun()
        {
            format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);
            processor = HostedProcessor::createLv2 (format, "urn:klanquist:reference:delay", 44100.0, 16384, error);

            if (processor != nullptr)
            {
                engine = EngineFactory::create (*processor, 44100.0f, 16384, nullptr, 4);
                EngineFactory::prepare (*engine);
            }
        }

        /** Runs whole blocks; false if the engine did not stop. */
        bool run (int blocks, std::atomic<double*>& left, std::atomic<double*>& right, size_t length)
        {
            auto takeFirst = [&, length]
            {
                if (firstLeft.empty() && left.load() != nullptr)
                {
                    firstLeft.assign (left.load(), left.load() + length);
                    firstRight.assign (right.load(), right.load() + length);
                }
            };

            processor->betweenBlocks = takeFirst;
            processor->stopAfterSamples (engine.get(), (juce::int64) blocks * engine->blockSize);

            if (! engine->startThread() || ! engine->waitForThreadToExit (120000))
                return false;

            takeFirst();
            return true;
        }

        juce::LV2PluginFormat format;
        juce::String error;
        std::unique_ptr<HostedProcessor> processor;
        std::shared_ptr<AudioThread> engine;
        std::vector<double> firstLeft, firstRight;
    };
}

TEST (Hammerstein, FirstCapturePublishedAfterAStartIsWholeDespiteAReportedLatency)
{
    // With 64 samples of latency the first block's output begins 64 samples before the end
    // of a sweep period, so the capture it completes holds 64 samples and nothing else.
    ReportedDelayRun run;
    ASSERT_NE (run.processor, nullptr) << run.error;
    run.engine->setHammersteinSweep (1.0, 20.0, 20000.0);
    run.engine->applyAnalysisMode (2, 0);
    run.engine->harmonicAmplitude = 0.5;

    // A whole period written from its start ends 64 samples after the second period of
    // 44100 samples (when the publish toggle is set again): inside the sixth block.
    ASSERT_TRUE (run.run (6, run.engine->hammersteinLeft, run.engine->hammersteinRight, 44100));
    ASSERT_EQ (run.processor->getLatencySamples(), 64);
    ASSERT_EQ (run.firstLeft.size(), 44100u) << "nothing published";

    // x(t) = A sin (2π f1 L (e^(t/L) − 1)), L = T / ln (f2/f1), under a 0.4 s raised-cosine
    // fade-in; the plug-in rounds to float once.
    const double sweepRate = 1.0 / std::log (1000.0), dt = 1.0 / 44100.0;

    for (int p = 0; p < 44100; ++p)
    {
        const double t = p * dt;
        const double fade = t < 0.4 ? 0.5 * (1.0 - std::cos (pi * t / 0.4)) : 1.0;
        const double expected = 0.5 * fade * std::sin (2.0 * pi * 20.0 * sweepRate * (std::exp (t / sweepRate) - 1.0));
        ASSERT_NEAR (run.firstLeft[(size_t) p], expected, 1.0e-6) << p;
        ASSERT_NEAR (run.firstRight[(size_t) p], expected, 1.0e-6) << p;
    }
}

TEST (LongSweep, FirstCapturePublishedAfterAStartIsWholeDespiteAReportedLatency)
{
    ReportedDelayRun run;
    ASSERT_NE (run.processor, nullptr) << run.error;
    run.engine->applyAnalysisMode (1, 5);
    run.engine->harmonicAmplitude = 0.5;

    // One whole period after the 64 samples that complete the first, partial one.
    const auto period = run.engine->sweep2DBufferLeft[0].size();
    const int blocks = (int) ((64 + period) / 16384) + 1;
    ASSERT_TRUE (run.run (blocks, run.engine->sweep2DLeft, run.engine->sweep2DRight, period));
    ASSERT_EQ (run.processor->getLatencySamples(), 64);
    ASSERT_EQ (run.firstLeft.size(), period) << "nothing published";

    // φ(t) = 2π f1 T / ln (f2/f1) · (e^(t ln (f2/f1) / T) − 1), 20 Hz to 22.05 kHz.
    const double T = 262144.0 / 44100.0f, f1 = 20.0, f2 = 22050.0, dt = 1.0 / 44100.0f;

    for (size_t p = 0; p < period; ++p)
    {
        const double t = (double) p * dt;
        const double expected = 0.5 * std::sin (2.0 * pi * f1 * T / std::log (f2 / f1) * (std::exp (t * std::log (f2 / f1) / T) - 1.0));
        ASSERT_NEAR (run.firstLeft[p], expected, 1.0e-6) << p;
        ASSERT_NEAR (run.firstRight[p], expected, 1.0e-6) << p;
    }
}
