#pragma once

// Engines of the view tests besides the LV2 references of ReferenceEngine.h: a plug-in file of
// another format measured by an engine made the way the program makes one, and waiting for an
// engine's blocks while the message loop runs.
#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "tests/support/PollUntil.h"
#include "tests/views/ReferenceEngine.h"

#include <memory>

namespace ViewEngines
{
    /** The first plug-in of a file (a LADSPA library, a VST3 bundle: the format's type says
        which) at the reference engines' rate and block size, measured by an engine that is
        prepared but not started. `engine` stays null when the file holds no plug-in or it did
        not load. The engine is stopped and gone before the plug-in. */
    template <typename Format>
    struct PluginFileEngine
    {
        explicit PluginFileEngine (const juce::String& file)
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, file);

            if (types.isEmpty())
                return;

            PluginInstantiation::Failure failure;
            plugin = PluginInstantiation::create (format, *types[0], ReferenceEngine::sampleRate, ReferenceEngine::blockSize, failure);

            if (plugin == nullptr)
                return;

            plugin->enableAllBuses();
            engine = EngineFactory::create (*plugin, ReferenceEngine::sampleRate, ReferenceEngine::blockSize, nullptr, 4);
            EngineFactory::prepare (*engine);
        }

        ~PluginFileEngine()
        {
            if (engine != nullptr)
                engine->stopThread (5000);

            engine.reset();
            plugin.reset();
        }

        Format format;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::shared_ptr<AudioThread> engine;

        JUCE_DECLARE_NON_COPYABLE (PluginFileEngine)
    };

    /** Waits (message loop running) until the engine has finished `count` more blocks. */
    inline bool waitForBlocks (AudioThread& engine, int count, int timeoutMs = 60000)
    {
        const auto target = engine.blocksProcessed.load() + count;
        return TestPolling::pollUntilPumping ([&] { return engine.blocksProcessed.load() >= target; }, timeoutMs, 2);
    }
}
