// The block loop must not touch the heap: every buffer is made before the thread starts.
// Counting runs on the engine thread from its first processBlock call to its last, i.e.
// over 100 whole loop iterations (generation, processing, capture, bookkeeping, residual,
// pacing) in each mode and signal type.

#include "tests/engine/EngineTestSupport.h"

#include "analysis/AliasingMeasure.h"
#include "engine/AllocationCounter.h"
#include "testplugins/ReferencePluginBehaviour.h"

#include <functional>
#include <vector>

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

// The stepped sine measures aliasing on the loop thread; a tone whose every order folds
// fills the measure's list of aliases to the brim.
TEST (BlockLoopAllocations, AliasingMeasureAllocatesNothingOnceNoMoreThanPrepared)
{
    constexpr int n = 16384, bin = 2973;
    std::vector<double> spectrum ((size_t) n, 0.0);

    // A tone at 0 dB and every harmonic 2 … 99 at −60 dB, wherever it lands.
    spectrum[(size_t) bin] = 1.0;

    for (long long order = 2; order <= analysis::AliasingMeasure::maxOrder; ++order)
    {
        const int landing = analysis::AliasingMeasure::foldedBin (order * bin, n);

        if (landing > 0 && landing < n / 2)
            spectrum[(size_t) landing] = 1.0e-3;
    }

    analysis::AliasingMeasure measure;
    measure.prepare (n);

    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);
    const auto& result = measure.measure (spectrum.data(), n, bin, 44100.0);
    AllocationCounter::setCountingOnThisThread (false);

    EXPECT_EQ (AllocationCounter::getCount(), 0);
    EXPECT_GT (result.numAliases, 90);
}

//==============================================================================
// The engine's own reading: the most allocations a plug-in made inside one processBlock
// call, in the normal block loop and in the performance series.
namespace
{
    /** Starts the engine, waits until `done` holds (generous deadline), stops it. */
    bool runUntil (AudioThread& engine, const std::function<bool()>& done)
    {
        if (! engine.startThread())
            return false;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

        while (! done() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::yield();

        return engine.stopThread (10000) && done();
    }

    /** One of the reference LV2 plug-ins, hosted as the program hosts it. */
    std::unique_ptr<juce::AudioPluginInstance> createReference (juce::LV2PluginFormat& format, const juce::String& uri,
                                                                juce::String& error)
    {
        format.searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, uri);

        if (types.isEmpty())
        {
            error = "no LV2 plug-in " + uri;
            return nullptr;
        }

        return format.createInstanceFromDescription (*types[0], 44100.0, 16384, error);
    }

    struct ReferenceCase
    {
        const char* uri;
        int mode;
        int expectedAtLeast, expectedAtMost;
    };
}

class AllocationsPerBlock : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (AllocationsPerBlock, ReferencePluginsReadWhatTheyDo)
{
    const auto c = GetParam();
    ASSERT_TRUE (AllocationCounter::isAvailable());

    juce::LV2PluginFormat format;
    juce::String error;
    auto plugin = createReference (format, c.uri, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto engine = EngineFactory::create (*plugin, 44100.0f, 16384, nullptr, 4);
    EngineFactory::prepare (*engine);
    EXPECT_EQ (engine->allocationsPerBlock.load(), AudioThread::notCounted);
    engine->applyAnalysisMode (c.mode, 0);

    const auto blocksAtStart = engine->blocksProcessed.load();
    const auto seriesAtStart = engine->performanceSeriesCompleted.load();
    ASSERT_TRUE (runUntil (*engine, [&]
    {
        return c.mode == AnalysisMode::performance ? engine->performanceSeriesCompleted.load() > seriesAtStart
                                                   : engine->blocksProcessed.load() > blocksAtStart + 1;
    }));

    EXPECT_GE (engine->allocationsPerBlock.load(), c.expectedAtLeast) << c.uri;
    EXPECT_LE (engine->allocationsPerBlock.load(), c.expectedAtMost) << c.uri;
    engine.reset();
    plugin.reset();
}

INSTANTIATE_TEST_SUITE_P (LoopAndSeries, AllocationsPerBlock, ::testing::Values (
    // The allocating fixture mallocs once per run call; the host adds nothing of its own,
    // as the pass-through's 0 shows.
    ReferenceCase { KQ_URI_ALLOCATING, AnalysisMode::linear, 1, 1 },
    ReferenceCase { KQ_URI_ALLOCATING, AnalysisMode::harmonic, 1, 1 },
    ReferenceCase { KQ_URI_ALLOCATING, AnalysisMode::performance, 1, 1 },
    ReferenceCase { KQ_URI_THRU, AnalysisMode::linear, 0, 0 },
    ReferenceCase { KQ_URI_THRU, AnalysisMode::performance, 0, 0 },
    ReferenceCase { KQ_URI_POLYNOMIAL, AnalysisMode::hammerstein, 0, 0 }));

namespace
{
    /** Stereo pass-through that makes a given number of heap allocations in every call. */
    class AllocatingProcessor : public PolynomialProcessor
    {
    public:
        explicit AllocatingProcessor (int perCall) : PolynomialProcessor (0.0, 0.0, 2, false), allocationsPerCall (perCall)
        {
            kept.reserve ((size_t) perCall);   // the vector itself never grows inside a call
        }

        void beforeProcessing (juce::int64) override
        {
            for (int i = 0; i < allocationsPerCall; ++i)
                kept.push_back (std::make_unique<juce::MemoryBlock> (16));   // one operator new, one malloc

            kept.clear();
        }

        int allocationsPerCall;
        std::vector<std::unique_ptr<juce::MemoryBlock>> kept;
    };
}

TEST (AllocationsPerBlock, CountsEveryAllocationOfOneCallAndNothingOfTheLoop)
{
    // Per allocation: operator new for the MemoryBlock, malloc for its data. The engine's
    // own work around the calls (signal, capture, spectra) must add nothing.
    AllocatingProcessor processor (5);
    auto engine = makeEngine (processor);
    engine->applyAnalysisMode (AnalysisMode::linear, 0);
    ASSERT_TRUE (runBlocks (*engine, processor, 3));
    EXPECT_EQ (engine->allocationsPerBlock.load(), 5 * 2);
}
