/*
 * Builds plug-in instances either through a format manager or through a single format, and both
 * paths run the same steps. Instruments are refused first. The making runs inside the
 * zeroed-allocation and sample-rate scopes on the message thread when one exists. The threads the
 * making started are then named, and finish either turns a null result into a Failure or sets
 * precision and LADSPA defaults.
 */
#include "engine/PluginInstantiation.h"
#include "engine/LadspaControlPorts.h"
#include "engine/HostThreadNames.h"
#include "engine/Lv2SampleRateBounds.h"
#include "engine/ZeroedAllocationScope.h"

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> finish (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                       const juce::String& error, PluginInstantiation::Failure& failure)
    {
        if (instance == nullptr)
        {
            // The format's own error text is kept in the message after "Error: ".
            failure = { "Plugin could not be loaded", "Error: " + error };
            return nullptr;
        }

        PluginInstantiation::choosePrecision (*instance);
        LadspaControlPorts::applyDefaults (*instance);
        return instance;
    }

    /** Calls `make` under the scopes a plug-in is made in, on the thread the formats make it on.
        JUCE's formats make plug-ins on the message thread: called from another thread, they post
        the work there and wait. Here the same happens one step earlier, so that the making runs
        inside the scopes (they belong to the thread they are made on). */
    template <typename Make>
    std::unique_ptr<juce::AudioPluginInstance> makeInScopes (double sampleRate, Make&& make)
    {
        // Both scopes are bound to the thread that builds them, so they are built inside this
        // lambda on whichever thread runs make, and they end in reverse order once make returns.
        const auto makeHere = [&]
        {
            const ZeroedAllocationScope zeroed;
            const Lv2SampleRateBounds::CreationScope rate (sampleRate);
            return make();
        };

        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        // Already on the message thread, posting and then waiting would block the very thread that
        // must run the work, so it runs directly.
        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
            return makeHere();

        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::WaitableEvent made;

        // If the message cannot be posted, the plug-in is made on this thread instead.
        if (! juce::MessageManager::callAsync ([&] { instance = makeHere(); made.signal(); }))
            return makeHere();

        // The by-reference captures stay valid because this frame waits here; instance is written
        // before signal, so it is read only after the message thread is done.
        made.wait();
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
    // Otherwise the instance keeps the precision it was made with.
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
    // The snapshot is taken before the plug-in is made, and the naming runs after it, e.g. "LV2
    // host" for pluginFormatName "LV2".
    const HostThreadNames::Snapshot threads;
    auto instance = makeInScopes (sampleRate, [&] { return formats.createPluginInstance (description, sampleRate, blockSize, error); });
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
    auto instance = makeInScopes (sampleRate, [&] { return format.createInstanceFromDescription (description, sampleRate, blockSize, error); });
    threads.name (description.pluginFormatName + " host");
    return finish (std::move (instance), error, failure);
}
