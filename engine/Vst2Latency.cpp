/*
 * Runs one silent block through a hosted VST2 plug-in and copies its initialDelay field into the
 * processor's latency. A visitor pulls the AEffect pointer out of JUCE's extensions. Processors
 * that are not plug-in instances or not VST2 return false untouched, as do builds without VST
 * hosting.
 */
#include "engine/Vst2Latency.h"

#if JUCE_PLUGINHOST_VST
 // The interface header carries its authors' reminders as #warning lines.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wcpp"
 #pragma GCC diagnostic ignored "-Wpedantic"
 #include <pluginterfaces/vst2.x/aeffect.h>
 #pragma GCC diagnostic pop
#endif

namespace
{
template <typename Sample>
void processSilence (juce::AudioProcessor& processor, int blockSize)
{
    // At least one channel and one sample, so a processor with no buses or a zero block size still
    // gets a valid buffer.
    juce::AudioBuffer<Sample> buffer (juce::jmax (1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                      juce::jmax (1, blockSize));
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
}
} // namespace

bool Vst2Latency::settle (juce::AudioProcessor& processor, int blockSize)
{
#if JUCE_PLUGINHOST_VST
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor);

    if (instance == nullptr)
        return false;

    struct EffectFinder : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override
        {
            effect = reinterpret_cast<AEffect*> (client.getAEffectPtr());
        }

        AEffect* effect = nullptr;
    } finder;

    instance->getExtensions (finder);
    auto* effect = finder.effect;

    if (effect == nullptr)
        return false;

    // One sub-block is enough for the plug-ins that set the field as they start processing.
    if (processor.isUsingDoublePrecision())
        processSilence<double> (processor, juce::jmin (blockSize, 1024));
    else
        processSilence<float> (processor, juce::jmin (blockSize, 1024));

    // A negative initialDelay is clamped to 0. Returning false when it equals the current latency
    // tells the caller nothing changed.
    const int delay = juce::jmax (0, (int) effect->initialDelay);

    if (delay == processor.getLatencySamples())
        return false;

    processor.setLatencySamples (delay);
    return true;
#else
    juce::ignoreUnused (processor, blockSize);
    return false;
#endif
}
