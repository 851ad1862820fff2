// A plug-in run in a child process through the proxy the slots use: its output, parameters,
// state, latency and allocation count against the same plug-in run in this process (and the
// reference plug-ins' documented behaviour), and crashes and hangs contained in the child.
#include <gtest/gtest.h>
#include "engine/AllocationCounter.h"
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "engine/ProcessingPath.h"
#include "plugins/ChildProcessPlugin.h"
#include "tests/support/PollUntil.h"
#include "ReferencePluginPaths.h"

#include <csignal>
#include <random>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 1024;

    juce::PluginDescription ladspa (const juce::String& file, int index, const juce::String& name)
    {
        juce::PluginDescription d;
        d.pluginFormatName = "LADSPA";
        d.fileOrIdentifier = file;
        d.uniqueId = index;
        d.name = name;
        return d;
    }

    // Indices in the reference library (LADSPA id − 7901).
    juce::PluginDescription referenceLadspa (int index, const juce::String& name)
    {
        return ladspa (KLANQUIST_REFERENCE_LADSPA_FILE, index, name);
    }

    ChildProcessPlugin::Options options (double timeoutSeconds = 60.0)
    {
        ChildProcessPlugin::Options o;
        o.workerExecutable = juce::File (KLANQUIST_WORKER_PATH);
        o.timeoutSeconds = timeoutSeconds;
        o.lv2Folders.add (KLANQUIST_REFERENCE_LV2_DIR);
        return o;
    }

    std::unique_ptr<ChildProcessPlugin> loadInChild (const juce::PluginDescription& d, double timeoutSeconds = 60.0)
    {
        PluginInstantiation::Failure failure;
        auto plugin = ChildProcessPlugin::create (d, sampleRate, blockSize, options (timeoutSeconds), failure);
        EXPECT_NE (plugin, nullptr) << failure.describe();
        return plugin;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadHere (const juce::PluginDescription& d)
    {
        static juce::LADSPAPluginFormat format;
        PluginInstantiation::Failure failure;
        auto plugin = PluginInstantiation::create (format, d, sampleRate, blockSize, failure);
        EXPECT_NE (plugin, nullptr) << failure.describe();
        return plugin;
    }

    /** Noise blocks that drive the nonlinear plug-ins well into their curves. */
    template <typename Sample>
    juce::AudioBuffer<Sample> testSignal (int channels, int samples, unsigned seed)
    {
        juce::AudioBuffer<Sample> buffer (channels, samples);
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> level (-0.95, 0.95);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, (Sample) level (random));

        return buffer;
    }

    /** Eight blocks through the processor, in the precision it runs in; all of the output. */
    juce::AudioBuffer<double> runBlocks (juce::AudioProcessor& processor)
    {
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<double> all (channels, 8 * blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < 8; ++b)
        {
            if (processor.isUsingDoublePrecision())
            {
                auto block = testSignal<double> (channels, blockSize, (unsigned) b);
                processor.processBlock (block, midi);
                for (int c = 0; c < channels; ++c)
                    all.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            }
            else
            {
                auto block = testSignal<float> (channels, blockSize, (unsigned) b);
                processor.processBlock (block, midi);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        all.setSample (c, b * blockSize + i, block.getSample (c, i));
            }
        }

        return all;
    }

    bool processExists (pid_t pid)
    {
        return ::kill (pid, 0) == 0;
    }
}

//==============================================================================
struct ReferenceCase { int index; const char* name; };

class ChildOutputTest : public ::testing::TestWithParam<ReferenceCase> {};

// The same samples come out of the child as out of the plug-in in this process, to the bit.
TEST_P (ChildOutputTest, EqualsTheSamePlugInInThisProcess)
{
    const auto d = referenceLadspa (GetParam().index, GetParam().name);
    auto here = loadHere (d);
    auto child = loadInChild (d);
    ASSERT_TRUE (here != nullptr && child != nullptr);

    EXPECT_EQ (child->getName(), here->getName());
    EXPECT_EQ (child->getTotalNumInputChannels(), here->getTotalNumInputChannels());
    EXPECT_EQ (child->getTotalNumOutputChannels(), here->getTotalNumOutputChannels());
    EXPECT_EQ (child->isUsingDoublePrecision(), here->isUsingDoublePrecision());
    ASSERT_EQ (child->getParameters().size(), here->getParameters().size());

    for (int i = 0; i < here->getParameters().size(); ++i)
    {
        auto* p = here->getParameters()[i];
        auto* q = child->getParameters()[i];
        EXPECT_EQ (q->getName (100), p->getName (100));
        EXPECT_EQ (q->getValue(), p->getValue());
        EXPECT_EQ (q->getCurrentValueAsText(), p->getCurrentValueAsText());
        EXPECT_EQ (q->getText (0.25f, 100), p->getText (0.25f, 100));
    }

    here->prepareToPlay (sampleRate, blockSize);
    child->prepareToPlay (sampleRate, blockSize);

    const auto expected = runBlocks (*here);
    const auto got = runBlocks (*child);
    ASSERT_FALSE (child->hasFailed()) << child->getFaultMessage();

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (got.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (ReferencePlugins, ChildOutputTest,
                          ::testing::Values (ReferenceCase { 1, "Klanquist Reference Gain" },
                                             ReferenceCase { 2, "Klanquist Reference Delay" },
                                             ReferenceCase { 4, "Klanquist Reference Tanh Drive" },
                                             ReferenceCase { 5, "Klanquist Reference Hammerstein" },
                                             ReferenceCase { 6, "Klanquist Reference Mono Gain" },
                                             ReferenceCase { 7, "Klanquist Reference Polynomial" }));

// Both precisions cross: the VST3 processes doubles, and the proxy hands doubles over.
TEST (ChildProcessPlugin, DoublePrecisionPassesThrough)
{
    juce::PluginDescription d;
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, KLANQUIST_REFERENCE_VST3_BUNDLE);
    ASSERT_FALSE (found.isEmpty());

    auto child = loadInChild (*found[0]);
    ASSERT_NE (child, nullptr);
    ASSERT_TRUE (child->supportsDoublePrecisionProcessing());
    ASSERT_TRUE (child->isUsingDoublePrecision());

    child->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (child->getLatencySamples(), 64);
    const auto out = runBlocks (*child);

    // y[n] = x[n − 64] at the default gain of 0 dB, the input's doubles unchanged.
    const auto in = testSignal<double> (out.getNumChannels(), blockSize, 0);
    for (int i = 64; i < blockSize; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i - 64)) << i;
}

// A value set on the proxy reaches the plug-in (its output follows the closed form), the
// state carries it to another child, and that child's value is read back.
TEST (ChildProcessPlugin, ParametersAndStateReachTheChildAndComeBack)
{
    const auto d = referenceLadspa (1, "Klanquist Reference Gain");
    auto first = loadInChild (d);
    ASSERT_NE (first, nullptr);
    ASSERT_GE (first->getParameters().size(), 1);

    // Gain −60 … +60 dB linear in the normalised value: 0.75 is +30 dB.
    first->getParameters()[0]->setValue (0.75f);
    EXPECT_EQ (first->getParameters()[0]->getValue(), 0.75f);
    EXPECT_TRUE (first->getParameters()[0]->getCurrentValueAsText().startsWith ("30"))
        << first->getParameters()[0]->getCurrentValueAsText();

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadInChild (d);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getParameters()[0]->getValue(), 0.5f);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return second->getParameters()[0]->getValue() == 0.75f; }, 20000))
        << second->getParameters()[0]->getValue();

    second->prepareToPlay (sampleRate, blockSize);
    auto block = testSignal<float> (2, blockSize, 7);
    const auto input = block;
    juce::MidiBuffer midi;
    second->processBlock (block, midi);

    const double factor = std::pow (10.0, 30.0 / 20.0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (block.getSample (0, i), factor * input.getSample (0, i), 1.0e-5 * factor) << i;
}

// The latency the plug-in reports after processing is the proxy's (LV2 delay: 64).
TEST (ChildProcessPlugin, ReportsTheLatencyOfTheChildsPlugIn)
{
    juce::PluginDescription d;
    d.pluginFormatName = "LV2";
    d.fileOrIdentifier = "urn:klanquist:reference:delay";
    d.name = "Klanquist Reference Delay";

    auto child = loadInChild (d);
    ASSERT_NE (child, nullptr);
    child->prepareToPlay (sampleRate, blockSize);
    runBlocks (*child);
    EXPECT_EQ (child->getLatencySamples(), 64);
}

// What the plug-in allocates in the child is what the engine's count on its own thread shows.
TEST (ChildProcessPlugin, TheEngineCountsTheChildsAllocations)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    for (int index : { 0, 8 })   // thru (allocates nothing), allocating (allocates in every call)
    {
        const auto d = referenceLadspa (index, "reference");
        auto here = loadHere (d);
        auto child = loadInChild (d);
        ASSERT_TRUE (here != nullptr && child != nullptr);
        here->prepareToPlay (sampleRate, blockSize);
        child->prepareToPlay (sampleRate, blockSize);

        ProcessingPath herePath (*here, blockSize), childPath (*child, blockSize);
        auto a = testSignal<float> (2, blockSize, 1);
        auto b = a;
        const long expected = herePath.processCounted (a);
        EXPECT_EQ (childPath.processCounted (b), expected) << "plug-in " << index;
        EXPECT_EQ (expected > 0, index == 8);
        EXPECT_FALSE (child->hasFailed()) << child->getFaultMessage();
    }
}

// The engine's figures of a reference plug-in are the same, to the last digit, whether the
// plug-in runs here or in a child: linear (impulse response), harmonic (THD, THD+N, the
// spectrum's block) and Hammerstein (the captured sweep response).
TEST (ChildProcessPlugin, EngineFiguresAreTheSameInBothModes)
{
    const auto d = referenceLadspa (5, "Klanquist Reference Hammerstein");
    auto here = loadHere (d);
    auto child = loadInChild (d);
    ASSERT_TRUE (here != nullptr && child != nullptr);

    constexpr int engineBlock = 16384;
    std::shared_ptr<AudioThread> engines[] = { EngineFactory::create (*here, (float) sampleRate, engineBlock, nullptr, 4),
                                               EngineFactory::create (*child, (float) sampleRate, engineBlock, nullptr, 4) };

    struct Mode { int mode, signal; const char* name; };
    for (const auto& m : { Mode { 0, 0, "linear" }, Mode { 1, 2, "harmonic" }, Mode { 2, 0, "Hammerstein" } })
    {
        juce::int64 blocks[2], captures[2];

        for (int e = 0; e < 2; ++e)
        {
            engines[e]->stopThread (5000);
            EngineFactory::setMode (*engines[e], m.mode, m.signal);
            blocks[e] = engines[e]->blocksProcessed.load();
            captures[e] = engines[e]->capturesCompleted.load();
            EngineFactory::prepareAndStart (*engines[e]);
        }

        for (int e = 0; e < 2; ++e)
        {
            auto& engine = *engines[e];
            ASSERT_TRUE (TestPolling::pollUntil ([&]
            {
                return m.mode == 2 ? engine.capturesCompleted.load() > captures[e] : engine.blocksProcessed.load() >= blocks[e] + 3;
            }, 120000)) << m.name;
            engine.stopThread (5000);
        }

        ASSERT_FALSE (child->hasFailed()) << child->getFaultMessage();

        if (m.mode == 2)
        {
            const auto length = (size_t) (sampleRate * engines[0]->hammersteinDuration);
            const double* a = engines[0]->hammersteinLeft.load();
            const double* b = engines[1]->hammersteinLeft.load();
            ASSERT_TRUE (a != nullptr && b != nullptr);
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ (a[i], b[i]) << "Hammerstein capture, sample " << i;
            continue;
        }

        for (int i = 0; i < engineBlock; ++i)
            ASSERT_EQ (engines[0]->outputLeft[i], engines[1]->outputLeft[i]) << m.name << ", sample " << i;

        if (m.mode == 1)
        {
            EXPECT_EQ (juce::String (engines[0]->getThd(), 2), juce::String (engines[1]->getThd(), 2));
            EXPECT_EQ (juce::String (engines[0]->getThdN(), 2), juce::String (engines[1]->getThdN(), 2));
            EXPECT_LT (engines[0]->getThd(), -10.0);   // the system is nonlinear: a THD to compare
        }
    }
}

//==============================================================================
// A child that crashes while processing: silence at once, the message, the child reaped,
// and another child's plug-in goes on as before.
TEST (ChildProcessPlugin, ACrashWhileProcessingEndsOnlyThatChild)
{
    auto good = loadInChild (referenceLadspa (1, "Klanquist Reference Gain"));
    auto bad = loadInChild (ladspa (KLANQUIST_FAULTY_LADSPA_PROCESS_CRASH_FILE, 0, "Klanquist Faulty Process Crash"));
    ASSERT_TRUE (good != nullptr && bad != nullptr);

    int changes = 0;
    struct Counter : juce::ChangeListener { int& n; explicit Counter (int& c) : n (c) {} void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; } } counter (changes);
    bad->addChangeListener (&counter);

    good->prepareToPlay (sampleRate, blockSize);
    bad->prepareToPlay (sampleRate, blockSize);
    const auto badPid = bad->getChildPid();

    auto block = testSignal<float> (2, blockSize, 3);
    juce::MidiBuffer midi;
    bad->processBlock (block, midi);

    EXPECT_TRUE (bad->hasFailed());
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return bad->getFaultMessage().isNotEmpty() && changes > 0; }, 20000));
    EXPECT_EQ (bad->getFaultMessage(), bad->getName() + " crashed (signal 11) while processing");
    EXPECT_FALSE (processExists (badPid));

    // Later blocks: silence, no waiting.
    block = testSignal<float> (2, blockSize, 4);
    bad->processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);

    const auto input = testSignal<float> (2, blockSize, 5);
    block = input;
    good->processBlock (block, midi);
    EXPECT_FALSE (good->hasFailed());
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (1, i), input.getSample (1, i));

    bad->removeChangeListener (&counter);
}

// A child that does not answer within the time-out is killed and reported as hung.
TEST (ChildProcessPlugin, AHangWhileProcessingIsKilledAfterTheTimeOut)
{
    auto bad = loadInChild (ladspa (KLANQUIST_FAULTY_LADSPA_PROCESS_HANG_FILE, 0, "Klanquist Faulty Process Hang"));
    ASSERT_NE (bad, nullptr);
    bad->prepareToPlay (sampleRate, blockSize);
    const auto pid = bad->getChildPid();

    // Loaded and prepared with a generous time-out; the hang needs no more than a second.
    bad->setTimeoutSeconds (1.0);
    auto block = testSignal<float> (2, blockSize, 3);
    juce::MidiBuffer midi;
    bad->processBlock (block, midi);

    EXPECT_TRUE (bad->hasFailed());
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return bad->getFaultMessage().isNotEmpty(); }, 20000));
    EXPECT_EQ (bad->getFaultMessage(), bad->getName() + " hung while processing (no answer within 1 s)");
    EXPECT_FALSE (processExists (pid));
}

// Plug-ins that crash or hang while being made: a failed load naming what happened.
TEST (ChildProcessPlugin, ACrashOrHangWhileLoadingFailsTheLoad)
{
    struct Case { const char* file; const char* name; double timeout; const char* expected; };
    const Case cases[] = {
        { KLANQUIST_FAULTY_LADSPA_CRASH_FILE, "Klanquist Faulty Crash", 60.0, "Error: Klanquist Faulty Crash crashed (signal 11) while loading" },
        { KLANQUIST_FAULTY_LADSPA_HANG_FILE, "Klanquist Faulty Hang", 3.0, "Error: Klanquist Faulty Hang hung while loading (no answer within 3 s)" },
    };

    for (const auto& c : cases)
    {
        PluginInstantiation::Failure failure;
        bool childFault = false;
        auto plugin = ChildProcessPlugin::create (ladspa (c.file, 0, c.name), sampleRate, blockSize, options (c.timeout), failure, &childFault);
        EXPECT_EQ (plugin, nullptr);
        EXPECT_TRUE (childFault) << c.name;
        EXPECT_EQ (failure.title, "Plugin could not be loaded");
        EXPECT_EQ (failure.message, c.expected);
    }
}

// A plug-in the child cannot make is refused as in this process, without a child fault.
TEST (ChildProcessPlugin, AnUnloadableFileIsAnOrdinaryFailure)
{
    PluginInstantiation::Failure failure;
    bool childFault = true;
    auto plugin = ChildProcessPlugin::create (ladspa ("/nonexistent/plugin.so", 0, "Missing"), sampleRate, blockSize,
                                              options(), failure, &childFault);
    EXPECT_EQ (plugin, nullptr);
    EXPECT_FALSE (childFault);
    EXPECT_EQ (failure.title, "Plugin could not be loaded");
    EXPECT_TRUE (failure.message.startsWith ("Error: ")) << failure.message;
}
