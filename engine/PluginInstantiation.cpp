#include "engine/PluginInstantiation.h"
#include "engine/LadspaControlPorts.h"
#include "engine/HostThreadNames.h"
#include "engine/ZeroedAllocationScope.h"

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> finish (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                       const juce::String& error, PluginInstantiation::Failure& failure)
    {
        if (instance == nullptr)
        {
            failure = { "Plugin could not be loaded", "Error: " + error };
            return nullptr;
        }

        PluginInstantiation::choosePrecision (*instance);
        LadspaControlPorts::applyDefaults (*instance);
        return instance;
    }
}

bool PluginInstantiation::refuses (const juce::PluginDescription& description, Failure& failure)
{
    if (! description.isInstrument)
        return false;

    failure = { "Instrument plugin", "Can only process effect plugins" };
    return true;
}

void PluginInstantiation::choosePrecision (juce::AudioPluginInstance& instance)
{
    if (instance.supportsDoublePrecisionProcessing())
        instance.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
}

std::unique_ptr<juce::AudioPluginInstance> PluginInstantiation::create (juce::AudioPluginFormatManager& formats,
                                                                        const juce::PluginDescription& description,
                                                                        double sampleRate, int blockSize, Failure& failure)
{
    if (refuses (description, failure))
        return nullptr;

    juce::String error;
    const HostThreadNames::Snapshot threads;
    const ZeroedAllocationScope zeroed;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    threads.name (description.pluginFormatName + " host");
    return finish (std::move (instance), error, failure);
}

std::unique_ptr<juce::AudioPluginInstance> PluginInstantiation::create (juce::AudioPluginFormat& format,
                                                                        const juce::PluginDescription& description,
                                                                        double sampleRate, int blockSize, Failure& failure)
{
    if (refuses (description, failure))
        return nullptr;

    juce::String error;
    const HostThreadNames::Snapshot threads;
    const ZeroedAllocationScope zeroed;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    threads.name (description.pluginFormatName + " host");
    return finish (std::move (instance), error, failure);
}
