// The real-time audit on LADSPA fixtures that each do one forbidden thing in every call (or one
// in a hundred), hosted the way the program hosts them: each fault is found with its function
// named and nothing else, the clean fixture reports nothing, the host's own calls outside the
// call window are never counted and inside it are the host's; the denormal fixture slows down
// with the flags cleared and not with them set; the sleeping fixture's maximum holds the sleep
// while its 99th percentile does not.

#include "engine/RealtimeAudit.h"
#include "engine/RealtimeCallCounter.h"

#include "RealtimeFixture.h"
#include "RealtimeFixturePaths.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int preparedBlockSize = 1024;

    std::unique_ptr<juce::AudioPluginInstance> loadFixture (const char* file)
    {
        juce::LADSPAPluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, file);

        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, preparedBlockSize, error);

        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
            instance->prepareToPlay (sampleRate, preparedBlockSize);
        }

        return instance;
    }

    /** Calls only: short silence, the block sizes of the request. */
    RealtimeAudit::Settings callSettings()
    {
        RealtimeAudit::Settings settings;
        settings.sampleRate = sampleRate;
        settings.silenceSeconds = 0.5;
        return settings;
    }

    std::vector<std::string> pluginFunctions (const RealtimeAudit::Figures& figures)
    {
        std::vector<std::string> names;

        for (const auto& seen : figures.functionsSeen)
            if (! seen.byHost)
                names.push_back (seen.name);

        return names;
    }

    struct FaultCase
    {
        const char* name;
        const char* file;
        const char* function;   // the one function expected, or null
        int allocations, locks, systemCalls;
    };

    const FaultCase faultCases[] =
    {
        { "Clean",      KLANQUIST_REALTIME_CLEAN_FILE,      nullptr,              0, 0, 0 },
        { "Mutex",      KLANQUIST_REALTIME_MUTEX_FILE,      "pthread_mutex_lock", 0, 1, 0 },
        { "FileWrite",  KLANQUIST_REALTIME_FILE_WRITE_FILE, "write",              0, 0, 1 },
        { "Allocation", KLANQUIST_REALTIME_ALLOCATION_FILE, "malloc",             1, 0, 0 },
        { "Sleep",      KLANQUIST_REALTIME_SLEEP_FILE,      "nanosleep",          0, 0, 1 },
    };
}

class RealtimeFixtureCalls : public ::testing::TestWithParam<FaultCase> {};

TEST_P (RealtimeFixtureCalls, TheFaultIsFoundWithItsFunctionAndNothingElse)
{
    if (! RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "this build does not interpose the C library's functions (sanitizer build)";

    const auto c = GetParam();
    auto plugin = loadFixture (c.file);
    ASSERT_NE (plugin, nullptr) << c.file;

    const auto figures = RealtimeAudit::measure (*plugin, callSettings());
    ASSERT_TRUE (figures.countsAvailable);

    EXPECT_EQ (figures.allocationsPerBlock, c.allocations);
    EXPECT_EQ (figures.locksPerBlock, c.locks);
    EXPECT_EQ (figures.systemCallsPerBlock, c.systemCalls);
    EXPECT_EQ (figures.threadsCreated, 0);

    const auto names = pluginFunctions (figures);

    if (c.function == nullptr)
    {
        EXPECT_TRUE (names.empty()) << names.front();
    }
    else
    {
        ASSERT_EQ (names.size(), 1u);
        EXPECT_EQ (names.front(), c.function);

        // The call is traced to the fixture's own file.
        for (const auto& seen : figures.functionsSeen)
        {
            if (! seen.byHost)
                EXPECT_NE (seen.binary.find (juce::File (c.file).getFileName().toStdString()), std::string::npos) << seen.binary;
        }
    }

    // The host's code around the plug-in (JUCE's LADSPA wrapper) does none of these.
    EXPECT_EQ (figures.hostAllocationsPerBlock, 0);
    EXPECT_EQ (figures.hostLocksPerBlock, 0);
    EXPECT_EQ (figures.hostSystemCallsPerBlock, 0);

    // Only a sleep makes the thread wait.
    if (juce::String (c.name) == "Sleep")
        EXPECT_GE (figures.contextSwitchesPerBlock, 1);
    else
        EXPECT_EQ (figures.contextSwitchesPerBlock, 0);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, RealtimeFixtureCalls, ::testing::ValuesIn (faultCases),
                          [] (const ::testing::TestParamInfo<FaultCase>& param) { return std::string (param.param.name); });

//==============================================================================
TEST (RealtimeCallWindow, TheHostsOwnCallsCountOnlyInsideTheWindowAndAsTheHosts)
{
    if (! RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "this build does not interpose the C library's functions (sanitizer build)";

    std::mutex mutex;
    const auto hostWork = [&mutex]
    {
        { const std::lock_guard<std::mutex> lock (mutex); }
        void* volatile p = std::malloc (100);
        std::free (p);
        const timespec nap { 0, 1000 };
        nanosleep (&nap, nullptr);
    };

    // Outside the window nothing counts, however much the host does between calls.
    RealtimeCallCounts counts;
    RealtimeCallCounter::beginPluginCall();
    RealtimeCallCounter::endPluginCall (counts);
    hostWork();
    RealtimeCallCounter::beginPluginCall();
    RealtimeCallCounter::endPluginCall (counts);

    for (int kind = 0; kind < 4; ++kind)
    {
        EXPECT_EQ (counts.count ((RealtimeCallCounts::Kind) kind, true), 0);
        EXPECT_EQ (counts.count ((RealtimeCallCounts::Kind) kind, false), 0);
    }

    // Inside it, this program's calls are the host's, never the plug-in's.
    RealtimeCallCounter::beginPluginCall();
    hostWork();
    RealtimeCallCounter::endPluginCall (counts);

    EXPECT_EQ (counts.host[RealtimeCallCounts::mutexLock], 1);
    EXPECT_EQ (counts.host[RealtimeCallCounts::mallocCall], 1);
    EXPECT_EQ (counts.host[RealtimeCallCounts::nanosleepCall], 1);

    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ (counts.count ((RealtimeCallCounts::Kind) kind, true), 0);
}

//==============================================================================
namespace
{
    /** Seconds for the fixture's filter cascade (same stages and pole) over a number of
        samples, from a state of `start` in every stage, on silence. */
    double timeCascade (float start, int samples)
    {
        volatile float seed = start;
        float state[KQ_REALTIME_DENORMAL_STAGES];

        for (auto& s : state)
            s = seed;

        const auto begin = std::chrono::steady_clock::now();

        for (int n = 0; n < samples; ++n)
        {
            float x = 0.0f;

            for (auto& s : state)
            {
                s = KQ_REALTIME_DENORMAL_POLE * s + (1.0f - KQ_REALTIME_DENORMAL_POLE) * x;
                x = s;
            }
        }

        const auto end = std::chrono::steady_clock::now();
        volatile float sink = state[KQ_REALTIME_DENORMAL_STAGES - 1];
        juce::ignoreUnused (sink);
        return std::chrono::duration<double> (end - begin).count();
    }

    /** How much slower this processor runs the cascade on denormal states than on normal
        ones (flags cleared, as the audit's first pass has them). From 1, 2000 samples end
        near 0.99^2000 ≈ 2e-9: normal throughout; from 1e-40 the states stay denormal. */
    double denormalPenalty()
    {
        const bool previous = juce::FloatVectorOperations::areDenormalsDisabled();
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
        double normal = 1.0e9, denormal = 1.0e9;

        for (int round = 0; round < 5; ++round)
        {
            normal = std::min (normal, timeCascade (1.0f, 2000));      // stays above 1e-9
            denormal = std::min (denormal, timeCascade (1.0e-40f, 2000));
        }

        juce::FloatVectorOperations::disableDenormalisedNumberSupport (previous);
        return denormal / normal;
    }
}

TEST (RealtimeDenormals, TheDecayingCascadeSlowsDownWithTheFlagsClearedOnly)
{
    if (! RealtimeAudit::canControlDenormalFlags())
        GTEST_SKIP() << "the denormal flags of this processor cannot be set";

    if (const double penalty = denormalPenalty(); penalty < 6.0)
        GTEST_SKIP() << "this CPU computes with denormal numbers at nearly full speed (the cascade ran "
                     << penalty << " times slower on them): there is no slowdown to find";

    auto plugin = loadFixture (KLANQUIST_REALTIME_DENORMALS_FILE);
    ASSERT_NE (plugin, nullptr);

    auto settings = callSettings();
    settings.blockSizes = { 1024 };
    settings.secondsPerSize = 0.1;
    settings.silenceSeconds = 3.0;
    const auto figures = RealtimeAudit::measure (*plugin, settings);

    ASSERT_TRUE (figures.denormalSlowdown.has_value()) << figures.denormalReason;
    ASSERT_TRUE (figures.denormalSlowdownWithFlushToZero.has_value()) << figures.denormalReason;
    EXPECT_GT (*figures.denormalSlowdown, 3.0);
    EXPECT_LT (*figures.denormalSlowdownWithFlushToZero, 1.5);

    // Each stage's state falls by the pole per sample: from the noise's level (below 1) into
    // the denormal range (below 1.2e-38) takes at most ln (1.2e-38) / ln (0.99) ≈ 8,700
    // samples for the first stage, and the later stages follow within a few times that.
    ASSERT_TRUE (figures.denormalAfterSeconds.has_value());
    EXPECT_GT (*figures.denormalAfterSeconds, 0.0);
    EXPECT_LT (*figures.denormalAfterSeconds, 2.0);
}

TEST (RealtimeDenormals, TheCleanFixtureDoesNotSlowDownOnSilence)
{
    auto plugin = loadFixture (KLANQUIST_REALTIME_CLEAN_FILE);
    ASSERT_NE (plugin, nullptr);

    auto settings = callSettings();
    settings.blockSizes = { 1024 };
    settings.secondsPerSize = 0.1;
    settings.silenceSeconds = 1.0;
    const auto figures = RealtimeAudit::measure (*plugin, settings);

    ASSERT_TRUE (figures.denormalSlowdown.has_value()) << figures.denormalReason;
    EXPECT_LT (*figures.denormalSlowdown, 3.0);
    EXPECT_LT (*figures.denormalSlowdownWithFlushToZero, 3.0);
}

//==============================================================================
TEST (RealtimeBlockTimes, OneSleepInAHundredCallsLiesAboveThe99thPercentileAndAtTheMaximum)
{
    auto plugin = loadFixture (KLANQUIST_REALTIME_SLEEP_FILE);
    ASSERT_NE (plugin, nullptr);

    auto settings = callSettings();
    settings.blockSizes = { 64, 256 };
    const auto figures = RealtimeAudit::measure (*plugin, settings);
    ASSERT_EQ (figures.blockTimes.size(), 2u);

    for (const auto& times : figures.blockTimes)
    {
        SCOPED_TRACE (times.blockSize);

        // Whole hundreds over at least 2 s of audio, less the calls the system interrupted.
        EXPECT_GE (times.calls + times.preemptedCalls, 2.0 * sampleRate / times.blockSize);
        EXPECT_EQ ((times.calls + times.preemptedCalls) % 100, 0);
        EXPECT_DOUBLE_EQ (times.budgetMs, 1000.0 * times.blockSize / sampleRate);

        // nanosleep sleeps at least what it was asked: the longest call holds a whole nap.
        EXPECT_GE (times.maxMs, (double) KQ_REALTIME_SLEEP_MS);

        // One call in a hundred sleeps, and the calls are whole hundreds: by nearest rank the
        // 99th percentile is a call that did not. A call the system interrupted is left out of
        // the statistics, which moves that rank onto the sleeping calls' edge.
        if (times.preemptedCalls == 0)
        {
            EXPECT_LT (times.p99Ms, (double) KQ_REALTIME_SLEEP_MS);
        }

        EXPECT_LT (times.medianMs, (double) KQ_REALTIME_SLEEP_MS);
        EXPECT_LE (times.medianMs, times.p99Ms);
        EXPECT_LE (times.p99Ms, times.maxMs);
    }
}
