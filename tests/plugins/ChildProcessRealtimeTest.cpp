// The real-time audit of a plug-in run in a child process through the proxy the slots use: the
// calls the plug-in makes in the child are its own on the host's side, named as in this
// process; and the calling thread's flush-to-zero state reaches the child, seen in the output
// of a filter cascade whose state decays into denormal numbers (flushed to exactly zero with
// the flags set, held at the smallest denormal without them: IEEE arithmetic, not a timing).
#include <gtest/gtest.h>
#include "engine/RealtimeAudit.h"
#include "engine/RealtimeCallCounter.h"
#include "engine/PluginInstantiation.h"
#include "plugins/ChildProcessPlugin.h"

#include "RealtimeFixture.h"
#include "RealtimeFixturePaths.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 1024;

    std::unique_ptr<ChildProcessPlugin> loadFixtureInChild (const char* file)
    {
        juce::PluginDescription d;
        d.pluginFormatName = "LADSPA";
        d.fileOrIdentifier = file;
        d.uniqueId = 0;
        d.name = juce::String (file).fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (".", false, false);

        ChildProcessPlugin::Options options;
        options.workerExecutable = juce::File (KLANQUIST_WORKER_PATH);
        options.timeoutSeconds = 60.0;

        PluginInstantiation::Failure failure;
        auto plugin = ChildProcessPlugin::create (d, sampleRate, blockSize, options, failure);
        EXPECT_NE (plugin, nullptr) << failure.describe();

        if (plugin != nullptr)
            plugin->prepareToPlay (sampleRate, blockSize);

        return plugin;
    }

    struct CallCase
    {
        const char* name;
        const char* file;
        const char* function;   // the one function the plug-in calls, or null
        int allocations, locks, systemCalls;
    };

    const CallCase callCases[] =
    {
        { "Clean",      KLANQUIST_REALTIME_CLEAN_FILE,      nullptr,              0, 0, 0 },
        { "Mutex",      KLANQUIST_REALTIME_MUTEX_FILE,      "pthread_mutex_lock", 0, 1, 0 },
        { "FileWrite",  KLANQUIST_REALTIME_FILE_WRITE_FILE, "write",              0, 0, 1 },
        { "Allocation", KLANQUIST_REALTIME_ALLOCATION_FILE, "malloc",             1, 0, 0 },
    };
}

class ChildProcessRealtimeCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P (ChildProcessRealtimeCalls, ThePlugInsCallsInTheChildAreCountedAndNamed)
{
    if (! RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "this build does not interpose the C library's functions (sanitizer build)";

    const auto& c = GetParam();
    auto plugin = loadFixtureInChild (c.file);
    ASSERT_NE (plugin, nullptr);

    RealtimeAudit::Settings settings;
    settings.sampleRate = sampleRate;
    settings.blockSizes = { 64, 1024 };
    settings.secondsPerSize = 0.1;
    settings.silenceSeconds = 0.2;
    const auto figures = RealtimeAudit::measure (*plugin, settings);
    EXPECT_FALSE (plugin->hasFailed()) << plugin->getFaultMessage();

    EXPECT_TRUE (figures.countsAvailable);
    EXPECT_EQ (figures.allocationsPerBlock, c.allocations);
    EXPECT_EQ (figures.locksPerBlock, c.locks);
    EXPECT_EQ (figures.systemCallsPerBlock, c.systemCalls);
    EXPECT_EQ (figures.threadsCreated, 0);

    std::vector<std::string> byPlugin;

    for (const auto& seen : figures.functionsSeen)
        if (! seen.byHost)
            byPlugin.push_back (seen.name + " x" + std::to_string (seen.mostPerCall));

    if (c.function == nullptr)
        EXPECT_TRUE (byPlugin.empty()) << byPlugin.front();
    else
        EXPECT_EQ (byPlugin, std::vector<std::string> { std::string (c.function) + " x1" });

    // Both block sizes were timed through the child.
    ASSERT_EQ (figures.blockTimes.size(), 2u);
    EXPECT_GT (figures.blockTimes[1].medianMs, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, ChildProcessRealtimeCalls, ::testing::ValuesIn (callCases),
                          [] (const ::testing::TestParamInfo<CallCase>& p) { return std::string (p.param.name); });

//==============================================================================
TEST (ChildProcessRealtime, TheCallingThreadsFlushToZeroReachesTheChild)
{
    if (! RealtimeAudit::canControlDenormalFlags())
        GTEST_SKIP() << "the denormal flags of this processor cannot be set";

    const bool previous = juce::FloatVectorOperations::areDenormalsDisabled();

    for (const bool flush : { true, false, true })
    {
        SCOPED_TRACE (flush ? "flags set" : "flags cleared");
        auto plugin = loadFixtureInChild (KLANQUIST_REALTIME_DENORMALS_FILE);
        ASSERT_NE (plugin, nullptr);
        ASSERT_FALSE (plugin->isUsingDoublePrecision());

        juce::FloatVectorOperations::disableDenormalisedNumberSupport (flush);
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        // A full-scale step, then silence: each stage's state falls by the pole per sample,
        // through the normal range (below 1.2e-38 after ln (1.2e-38) / ln (0.99) ≈ 8,700 samples
        // for the first stage, the eighth within a few times that) in well under 3 s.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, blockSize);

        plugin->processBlock (block, midi);
        const int silentBlocks = (int) std::ceil (3.0 * sampleRate / blockSize);

        for (int b = 0; b < silentBlocks; ++b)
        {
            block.clear();
            plugin->processBlock (block, midi);
        }

        ASSERT_FALSE (plugin->hasFailed()) << plugin->getFaultMessage();
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (previous);

        // Flushed: exactly zero. Not flushed: p times the smallest denormal rounds back to
        // itself, so every output sample is a denormal above zero.
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = block.getSample (ch, i);

                if (flush)
                {
                    ASSERT_EQ (y, 0.0f) << "channel " << ch << ", sample " << i;
                }
                else
                {
                    ASSERT_GT (y, 0.0f) << "channel " << ch << ", sample " << i;
                    ASSERT_LT (y, std::numeric_limits<float>::min()) << "channel " << ch << ", sample " << i;
                }
            }
        }
    }
}
