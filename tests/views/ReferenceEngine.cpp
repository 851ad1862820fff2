/*
 * Builds a reference LV2 plug-in and an engine around it for the view tests, in the order the
 * program uses. One LV2 format is created on first use and shared by every instance, with the
 * build tree's bundle added to its search path. A global test environment releases it when the run
 * ends. The constructor finds the plug-in by URI, instantiates it, creates and prepares the
 * engine, and only then sets the gain. On any failure it records `error` and returns with `plugin`
 * and `engine` left null. `startFor` hands a valid engine to the view, starts it and waits for
 * audible output.
 */
#include <gtest/gtest.h>
#include "tests/views/ReferenceEngine.h"
#include "ReferencePluginPaths.h"
#include "views/ParentTabComponent.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"

namespace
{
    std::unique_ptr<juce::LV2PluginFormat> lv2Format;

    // Created lazily, so a run whose tests never build a reference engine never scans for LV2
    // bundles.
    juce::LV2PluginFormat& getLv2Format()
    {
        // JUCE gives lilv its own search path; the build tree's bundle has to be added.
        if (lv2Format == nullptr)
        {
            lv2Format = std::make_unique<juce::LV2PluginFormat>();
            lv2Format->searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);
        }

        return *lv2Format;
    }
}

void ReferenceEngine::releaseFormats()
{
    lv2Format.reset();
}

namespace
{
    /** The shared LV2 host goes before JUCE shuts down, at the end of a test run. */
    struct ReleaseFormatsAtTheEnd : public ::testing::Environment
    {
        // Runs once after all tests, so the format is freed while JUCE is still up.
        void TearDown() override { ReferenceEngine::releaseFormats(); }
    };

    // A namespace-scope initialiser registers the environment before any test runs; Google Test
    // takes ownership of the object passed to it.
    [[maybe_unused]] auto* const releaseFormatsAtTheEnd = ::testing::AddGlobalTestEnvironment (new ReleaseFormatsAtTheEnd());
}

ReferenceEngine::ReferenceEngine (const juce::String& uri, double gainDb, float rate, int numSamples)
    : engineRate (rate), engineBlockSize (numSamples)
{
    juce::OwnedArray<juce::PluginDescription> types;
    getLv2Format().findAllTypesForFile (types, uri);

    // The URI matched no bundle on the search path, so there is nothing to instantiate.
    if (types.isEmpty())
    {
        error = "no LV2 plug-in " + uri;
        return;
    }

    PluginInstantiation::Failure failure;
    plugin = PluginInstantiation::create (getLv2Format(), *types[0], engineRate, engineBlockSize, failure);

    if (plugin == nullptr)
    {
        error = failure.describe();
        return;
    }

    // All buses are enabled before the engine is built, so the engine sees the plug-in's full
    // channel layout.
    plugin->enableAllBuses();
    engine = EngineFactory::create (*plugin, engineRate, engineBlockSize, nullptr, 4);
    EngineFactory::prepare (*engine);

    // JUCE's LV2 host instantiates the plug-in again while preparing: set the gain afterwards.
    if (auto* gain = plugin->getParameters()[0]; gain != nullptr && gain->getName (32).startsWithIgnoreCase ("gain"))
        gain->setValue ((float) ((gainDb + 60.0) / 120.0));
}

ReferenceEngine::~ReferenceEngine()
{
    // The thread is stopped before the engine is destroyed, and the engine is released before the
    // plug-in it was built from.
    if (engine != nullptr)
        engine->stopThread (5000);

    engine.reset();
    plugin.reset();
}

bool ReferenceEngine::startFor (ParentTabComponent& view, int slot)
{
    if (engine == nullptr)
        return false;

    if (slot == 1)      view.setFirstSlotThread (engine);
    else if (slot == 2) view.setSecondSlotThread (engine);
    else                view.setHardwareThread (engine);

    engine->startThread();
    view.applyModeToThreads();
    return waitForOutput();
}

// Expects `engine` to exist; `startFor` checks that before calling. Every 20 ms it sums the
// magnitudes of the published left block under `resultLock`, so the default 20000 ms allows up to
// 1000 checks. A silent or all-zero block keeps it waiting.
bool ReferenceEngine::waitForOutput (int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        {
            const juce::ScopedLock sl (engine->resultLock);
            double sum = 0.0;

            for (int i = 0; i < engineBlockSize; ++i)
                sum += std::abs (engine->outputLeft[i]);

            if (sum > 0.0)
                return true;
        }

        juce::Thread::sleep (20);
    }

    return false;
}
