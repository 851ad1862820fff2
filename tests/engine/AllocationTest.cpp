// The block loop must not touch the heap: every buffer is made before the thread starts.
// Counting runs on the engine thread from its first processBlock call to its last, i.e.
// over 100 whole loop iterations (generation, processing, capture, bookkeeping, residual,
// pacing) in each mode and signal type.

#include "tests/engine/EngineTestSupport.h"

#include "tests/engine/AllocationCounter.h"

namespace
{
    /** Stereo y = x + 0.1 x³ that switches counting on at its first call and off at its
        last one, on the thread that calls it. */
    class CountingProcessor : public PolynomialProcessor
    {
    public:
        explicit CountingProcessor (bool useDouble) : PolynomialProcessor (0.0, 0.1, 2, useDouble) {}

        void beforeProcessing (juce::int64 callIndex) override
        {
            if (callIndex == 0)
                AllocationCounter::setCountingOnThisThread (true);

            if (callIndex == lastCall)
                AllocationCounter::setCountingOnThisThread (false);
        }

        juce::int64 lastCall = 0;
    };

    struct LoopCase
    {
        int mode, type;
        bool doublePrecision, midSide;
    };

    std::string describe (const ::testing::TestParamInfo<LoopCase>& info)
    {
        const auto& c = info.param;
        return "Mode" + std::to_string (c.mode) + "Signal" + std::to_string (c.type)
             + (c.doublePrecision ? "Double" : "Single") + (c.midSide ? "MidSide" : "");
    }
}

class BlockLoopAllocations : public ::testing::TestWithParam<LoopCase> {};

TEST_P (BlockLoopAllocations, HundredBlocksAllocateNothing)
{
    const auto c = GetParam();
    CountingProcessor processor (c.doublePrecision);
    auto engine = makeEngine (processor);
    engine->setAttackReleaseParameters (0.5f, 0.5f, 0.5f, -20.0f, 0.0f, -20.0f);
    engine->applyAnalysisMode (c.mode, c.type);
    engine->midSide = c.midSide;
    engine->holdLength = 0;

    const int callsPerBlock = engine->blockSize / engine->subBlockSize;
    processor.lastCall = 101 * callsPerBlock - 1;
    AllocationCounter::reset();

    ASSERT_TRUE (runBlocks (*engine, processor, 101));
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}

INSTANTIATE_TEST_SUITE_P (EveryModeAndSignal, BlockLoopAllocations, ::testing::Values (
    LoopCase { 0, 0, false, false }, LoopCase { 0, 1, false, false }, LoopCase { 1, 2, false, false },
    LoopCase { 1, 2, true, true },   LoopCase { 1, 3, false, false }, LoopCase { 1, 5, false, false },
    LoopCase { 2, 0, false, false }, LoopCase { 3, 6, false, false }, LoopCase { 3, 7, false, false },
    LoopCase { 0, 0, true, false },  LoopCase { 1, 5, true, false },  LoopCase { 2, 0, true, false },
    LoopCase { 3, 6, true, false },  LoopCase { 3, 7, true, false }), describe);

// The stepped-frequency procedure transforms on the loop thread.
INSTANTIATE_TEST_SUITE_P (SteppedFrequency, BlockLoopAllocations, ::testing::Values (
    LoopCase { 1, 4, false, false }, LoopCase { 1, 4, true, false }), describe);

TEST (BlockLoopAllocations, PerformanceModeAllocatesOneBufferPerTimedCall)
{
    for (bool useDouble : { false, true })
    {
        CountingProcessor processor (useDouble);
        auto engine = makeEngine (processor);
        engine->applyAnalysisMode (4, 0);

        // Two series of 200 calls; counting sees the buffers of calls 1 … 399.
        processor.lastCall = 399;
        processor.stopAfterCalls (engine.get(), 400);
        AllocationCounter::reset();
        ASSERT_TRUE (engine->startThread());
        ASSERT_TRUE (engine->waitForThreadToExit (60000));

        EXPECT_EQ (AllocationCounter::getCount(), 399) << (useDouble ? "double" : "single");
    }
}

TEST (BlockLoopAllocations, CounterSeesAllocationsOnTheCountingThreadOnly)
{
    // Allocations made inside the JUCE library, where the compiler cannot elide them:
    // operator new[] for the string, malloc for the memory block.
    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);
    auto text = juce::String::repeatedString ("x", 100);
    juce::MemoryBlock memory (100);
    AllocationCounter::setCountingOnThisThread (false);
    EXPECT_GE (AllocationCounter::getCount(), 2);

    AllocationCounter::reset();
    auto more = juce::String::repeatedString ("y", 100);
    juce::MemoryBlock moreMemory (100);
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}

// Which FFTW plan a measured planner picks depends on timing; the buffered ones would
// allocate in every execution, so the transform forbids them.
TEST (BlockLoopAllocations, SpectrumTransformsAllocateNothing)
{
    // The engine's spectra run on the loop thread in the stepped-frequency procedure.
    PassThroughProcessor processor (2, 2);
    AudioThread engine (&processor, 44100.0f, 16384);

    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);

    for (int i = 0; i < 20; ++i)
    {
        engine.getOutputSpectrum (i % 2);
        engine.getResidualSpectrum (i % 2);
    }

    AllocationCounter::setCountingOnThisThread (false);
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}
