#pragma once

#include "tests/engine/TestProcessorBase.h"
#include <atomic>
#include <functional>
#include <memory>

/**
    A real plug-in, hosted through JUCE's own format classes, behind a thin processor that
    lets an engine test stop the engine after a whole number of blocks and look at the
    engine between blocks. Everything audible and the reported latency are the plug-in's
    own: each call is handed on unchanged, and the plug-in's latency is passed on after
    every call, as JUCE's hosts update it.
*/
class HostedProcessor : public TestProcessorBase
{
public:
    explicit HostedProcessor (std::unique_ptr<juce::AudioPluginInstance> pluginToHost)
        : TestProcessorBase (layoutOf (*pluginToHost)),
          plugin (std::move (pluginToHost))
    {
        plugin->enableAllBuses();
        setLatencySamples (plugin->getLatencySamples());
    }

    /** Hosts the first LV2 plug-in found for the URI in the given folder of bundles; null
        (and a message in error) on failure. */
    static std::unique_ptr<HostedProcessor> createLv2 (juce::LV2PluginFormat& format, const juce::String& uri,
                                                       double sampleRate, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, uri);

        if (types.isEmpty())
        {
            error = "no LV2 plug-in " + uri;
            return nullptr;
        }

        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        return instance != nullptr ? std::make_unique<HostedProcessor> (std::move (instance)) : nullptr;
    }

    /** The thread is asked to exit once this many samples have been processed. */
    void stopAfterSamples (juce::Thread* thread, juce::int64 samples)
    {
        samplesProcessed = 0;
        stopAtSamples = samples;
        threadToStop = thread;
    }

    /** Called on the engine thread before every block of blockSize samples but the first. */
    std::function<void()> betweenBlocks;

    //==============================================================================
    const juce::String getName() const override     { return plugin->getName(); }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        blockLength = maximumBlockSize;
        plugin->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        plugin->prepareToPlay (sampleRate, maximumBlockSize);
        setLatencySamples (plugin->getLatencySamples());
    }

    void releaseResources() override                { plugin->releaseResources(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (samplesProcessed > 0 && blockLength > 0 && samplesProcessed % blockLength == 0 && betweenBlocks)
            betweenBlocks();

        plugin->processBlock (buffer, midi);
        setLatencySamples (plugin->getLatencySamples());
        samplesProcessed += buffer.getNumSamples();

        if (threadToStop != nullptr && stopAtSamples >= 0 && samplesProcessed >= stopAtSamples)
            threadToStop->signalThreadShouldExit();
    }

    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override    { return plugin->getTailLengthSeconds(); }

private:
    static BusesProperties layoutOf (juce::AudioPluginInstance& instance)
    {
        instance.enableAllBuses();
        return makeBuses (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Thread* threadToStop = nullptr;
    juce::int64 stopAtSamples = -1, samplesProcessed = 0;
    int blockLength = 0;
};
