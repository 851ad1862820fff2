// NaN and infinity in a processor's output: counted per block, no measure derived from them,
// and nothing of them left in the state the next blocks are measured with. Also the level of
// the SMPTE two-tone, which only the measurer changes.

#include "tests/engine/EngineTestSupport.h"
#include "engine/AnalysisMode.h"
#include "engine/SignalType.h"

#include <limits>

namespace
{
    /** y = x, except that sample `position` of channel 0 in every call before call
        `lastFaultyCall` (all calls when negative) is the given value. */
    class NonFiniteProcessor : public TestProcessor
    {
    public:
        NonFiniteProcessor (double valueToWrite, bool useDouble, juce::int64 callsWithFault = -1)
            : TestProcessor (2, 2, useDouble), value (valueToWrite), lastFaultyCall (callsWithFault) {}

        void beforeProcessing (juce::int64 callIndex) override
        {
            faulty = lastFaultyCall < 0 || callIndex < lastFaultyCall;
            frame = 0;
        }

        void processFrame (double* samples, int) override
        {
            if (faulty && frame == position)
                samples[0] = value;

            ++frame;
        }

        static constexpr int position = 5;

    private:
        const double value;
        const juce::int64 lastFaultyCall;
        bool faulty = false;
        int frame = 0;
    };

    struct NonFiniteCase
    {
        const char* name;
        double value;
        bool doublePrecision;
    };
}

TEST (NonFiniteOutput, EveryBlockCountsItsSamplesAndItsMeasuresAreNotNumbers)
{
    const NonFiniteCase cases[] = {
        { "NaN, float",        std::numeric_limits<double>::quiet_NaN(), false },
        { "NaN, double",       std::numeric_limits<double>::quiet_NaN(), true },
        { "+infinity, float",  std::numeric_limits<double>::infinity(),  false },
        { "-infinity, double", -std::numeric_limits<double>::infinity(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NonFiniteProcessor processor (c.value, c.doublePrecision);
        auto engine = makeEngine (processor);
        engine->applyAnalysisMode (AnalysisMode::harmonic, SignalType::sine);

        EXPECT_EQ (engine->nonFiniteSamples.load(), 0);
        EXPECT_EQ (engine->nonFiniteBlock.load(), -1);
        EXPECT_TRUE (engine->describeNonFiniteOutput().isEmpty());

        ASSERT_TRUE (runBlocks (*engine, processor, 2));

        // One sample in each 1024-sample call.
        const int perBlock = engine->blockSize / engine->subBlockSize;
        EXPECT_EQ (engine->nonFiniteSamples.load(), perBlock);
        EXPECT_EQ (engine->nonFiniteBlock.load(), engine->blocksProcessed.load());
        EXPECT_EQ (engine->describeNonFiniteOutput(),
                   "the plug-in's output holds NaN or infinity (" + juce::String (perBlock) + " samples in block "
                       + juce::String (engine->blocksProcessed.load()) + ")");

        // Without the check the THD would read 0 dB (no fundamental greater than 0) and the
        // gain the floor of an absent tone.
        EXPECT_TRUE (std::isnan (engine->getThd()));
        EXPECT_TRUE (std::isnan (engine->getThdN()));
        EXPECT_TRUE (std::isnan (engine->getGainAtTestFrequency (0)));
        EXPECT_TRUE (std::isnan (engine->getGainAtTestFrequency (1)));
    }
}

TEST (NonFiniteOutput, BlocksAfterTheFaultyOneAreMeasuredAsIfItHadNotBeen)
{
    // NaN in the first block only (its 16 calls); the notch filter runs over it and must not
    // keep NaN in its state.
    NonFiniteProcessor processor (std::numeric_limits<double>::quiet_NaN(), false, 16);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (AnalysisMode::harmonic, SignalType::sine);
    ASSERT_TRUE (runBlocks (*engine, processor, 3));

    EXPECT_EQ (engine->nonFiniteSamples.load(), 0);
    EXPECT_EQ (engine->nonFiniteBlock.load(), engine->blocksProcessed.load() - 2);
    EXPECT_TRUE (engine->describeNonFiniteOutput().isEmpty());

    const int n = engine->blockSize;

    for (int i = 0; i < n; ++i)
    {
        ASSERT_TRUE (std::isfinite (engine->residualLeft[i])) << i;
        ASSERT_TRUE (std::isfinite (engine->residualRight[i])) << i;
    }

    // A float pass-through: the tone's gain is 0 dB to float rounding, and what the notch
    // leaves of it is far below it.
    EXPECT_NEAR (engine->getGainAtTestFrequency (0), 0.0, 1.0e-4);
    EXPECT_LT (engine->getThdN(), -80.0);
    EXPECT_FALSE (std::isnan (engine->getThd()));
}

TEST (NonFiniteOutput, SteppedLevelOfAFaultyBlockIsNotALevel)
{
    NonFiniteProcessor processor (std::numeric_limits<double>::infinity(), false);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (AnalysisMode::dynamics, SignalType::steppedLevel);

    // The first level is held for holdLength blocks and measured on the one after.
    ASSERT_TRUE (runBlocks (*engine, processor, engine->holdLength.load() + 1));

    EXPECT_TRUE (std::isnan (engine->dynamicOutputLevelLeft.load()));
    EXPECT_TRUE (std::isnan (engine->dynamicResponseLeft[0]));
    EXPECT_TRUE (std::isnan (engine->dynamicResponseRight[0]));
}

TEST (Signals, TwoToneScalesWithItsAmplitudeAndIsTheDesignSumAtOne)
{
    for (const double amplitude : { 1.0, 0.5 })
    {
        SCOPED_TRACE (amplitude);
        PassThroughProcessor processor (2, 2, true);
        auto engine = makeEngine (processor);
        engine->applyAnalysisMode (AnalysisMode::harmonic, SignalType::smpte);
        engine->smpteAmplitude = amplitude;
        ASSERT_TRUE (runBlocks (*engine, processor, 1));

        const int n = engine->blockSize;
        const int low = engine->smptePeriodsLow.load(), high = engine->smptePeriodsHigh.load();

        // sin (p · 2π · n / N) written the way the engine writes every per-block sine.
        auto sine = [n] (int periods, int i) { return std::sin (periods * 6.283185307179586 * i * (1.0 / n)); };

        for (int i = 0; i < n; ++i)
        {
            const double design = sine (low, i) + 0.25118864315095796 * sine (high, i);

            if (amplitude == 1.0)
                ASSERT_EQ (engine->inputCopy.getSample (0, i), design) << i;
            else
                ASSERT_NEAR (engine->inputCopy.getSample (0, i), amplitude * design, 1.0e-15) << i;
        }
    }
}
