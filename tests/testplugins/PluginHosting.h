#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** Hosting helpers shared by the plug-in fixture tests: every plug-in is created the way the
    program creates it (JUCE's own format classes, 44100 Hz, 16384-sample blocks). */
namespace PluginHosting
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 16384;

    /** Channels of samples, one vector per channel. */
    using Signal = std::vector<std::vector<float>>;

    /** One LV2 format for the whole process, with the reference bundle's folder loaded (JUCE
        sets lilv's search path itself, so LV2_PATH has no effect on it). */
    juce::LV2PluginFormat& getLv2Format();

    /** Destroys that format; call before JUCE shuts down. */
    void releaseLv2Format();

    /** Descriptions a format finds for a file or identifier. */
    juce::OwnedArray<juce::PluginDescription> findTypes (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

    /** Creates an instance at sampleRate / blockSize and prepares it; null (and a message in
        error) on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createPrepared (juce::AudioPluginFormat& format,
                                                               const juce::PluginDescription& description,
                                                               juce::String& error);

    std::unique_ptr<juce::AudioPluginInstance> createLv2 (const juce::String& uri, juce::String& error);
    std::unique_ptr<juce::AudioPluginInstance> createLadspa (const juce::String& file, const juce::String& pluginName, juce::String& error);
    std::unique_ptr<juce::AudioPluginInstance> createVst3 (const juce::String& bundle, juce::String& error);
    std::unique_ptr<juce::AudioPluginInstance> createVst2 (const juce::String& file, juce::String& error);

    /** Runs input through the processor in consecutive calls of at most subBlock samples, in a
        buffer of max (inputs, outputs) channels, and returns the output channels. */
    Signal process (juce::AudioProcessor& processor, const Signal& input, int subBlock);

    /** The first parameter whose name starts with prefix (case-insensitive), or null. */
    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& prefix);

    /** Sets a parameter with a linear range [min, max] to a plain value. */
    void setPlainValue (juce::AudioProcessorParameter& parameter, double value, double min, double max);

    /** A deterministic test signal: independent uniform noise in [-amplitude, amplitude] per channel. */
    Signal noise (int numChannels, int numSamples, float amplitude, juce::int64 seed);
}
