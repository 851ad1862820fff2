/*
 * Builds and drives plug-in instances for the fixture tests. Each create function asks a JUCE
 * format for descriptions and picks one: the first, or for LADSPA the one whose name matches. It
 * hands that description to createPrepared, which instantiates at the shared sampleRate and
 * blockSize, enables all buses and prepares the instance. The LV2 format is a lazily built
 * process-wide object, and releaseLv2Format must destroy it before JUCE shuts down. process,
 * findParameter, setPlainValue and noise then feed signals and parameter values to the prepared
 * instances.
 */
#include "tests/testplugins/PluginHosting.h"

#include "ReferencePluginPaths.h"

namespace PluginHosting
{

// Owns the shared LV2 format. It is null until the first getLv2Format call and null again after
// releaseLv2Format, so a later call would build and scan it anew.
static std::unique_ptr<juce::LV2PluginFormat> lv2Format;

juce::LV2PluginFormat& getLv2Format()
{
    // Loading every installed bundle takes a while, so all tests share one world.
    if (lv2Format == nullptr)
    {
        lv2Format = std::make_unique<juce::LV2PluginFormat>();
        // The folder is scanned recursively. The returned list of identifiers is not kept, because
        // later lookups go through findTypes with a URI.
        lv2Format->searchPathsForPlugins (juce::FileSearchPath (KLANQUIST_REFERENCE_LV2_DIR), true, false);
    }

    return *lv2Format;
}

void releaseLv2Format()
{
    lv2Format.reset();
}

juce::OwnedArray<juce::PluginDescription> findTypes (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrIdentifier);
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> createPrepared (juce::AudioPluginFormat& format,
                                                           const juce::PluginDescription& description,
                                                           juce::String& error)
{
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        // Buses are enabled before prepareToPlay so the instance is prepared with its full channel
        // count, which process later reads back through the total input and output channel counts.
        instance->enableAllBuses();
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

static std::unique_ptr<juce::AudioPluginInstance> createFirst (juce::AudioPluginFormat& format,
                                                               const juce::String& fileOrIdentifier,
                                                               juce::String& error)
{
    const auto types = findTypes (format, fileOrIdentifier);

    // A file or URI the format does not recognise gives no descriptions; it is reported through
    // error instead of a null dereference on types[0].
    if (types.isEmpty())
    {
        error = "no " + format.getName() + " plug-in found in " + fileOrIdentifier;
        return nullptr;
    }

    // When a file yields several descriptions, only the first is instantiated; createLadspa exists
    // because a LADSPA library needs selection by name.
    return createPrepared (format, *types[0], error);
}

std::unique_ptr<juce::AudioPluginInstance> createLv2 (const juce::String& uri, juce::String& error)
{
    return createFirst (getLv2Format(), uri, error);
}

std::unique_ptr<juce::AudioPluginInstance> createLadspa (const juce::String& file, const juce::String& pluginName, juce::String& error)
{
    juce::LADSPAPluginFormat format;

    // One LADSPA library can hold many plug-ins, so the wanted one is chosen by exact name. The
    // first match wins, and no match falls through to the error below.
    for (auto* type : findTypes (format, file))
        if (type->name == pluginName)
            return createPrepared (format, *type, error);

    error = "no LADSPA plug-in named " + pluginName + " in " + file;
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> createVst3 (const juce::String& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    return createFirst (format, bundle, error);
}

std::unique_ptr<juce::AudioPluginInstance> createVst2 (const juce::String& file, juce::String& error)
{
    juce::VSTPluginFormat format;
    return createFirst (format, file, error);
}

Signal process (juce::AudioProcessor& processor, const Signal& input, int subBlock)
{
    const auto numIn  = processor.getTotalNumInputChannels();
    const auto numOut = processor.getTotalNumOutputChannels();
    // The length comes from channel 0 alone. An empty Signal gives zero samples, so the loop never
    // runs and the result is numOut empty channels.
    const auto numSamples = input.empty() ? 0 : (int) input[0].size();

    // At least one channel, so a processor with no buses still gets a valid buffer. The capacity
    // is subBlock, so the shrinking setSize below can keep its allocation.
    juce::AudioBuffer<float> buffer (juce::jmax (1, numIn, numOut), subBlock);
    juce::MidiBuffer midi;
    Signal output ((size_t) numOut, std::vector<float> ((size_t) numSamples));

    for (int start = 0; start < numSamples; start += subBlock)
    {
        // The last call may be short: 16384 samples in sub-blocks of 1000 give 16 full calls and a
        // final call of 384.
        const auto n = juce::jmin (subBlock, numSamples - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        // Zeroes every channel the input does not fill, such as extra output channels, so samples
        // from the previous call never reach the processor.
        buffer.clear();

        for (int c = 0; c < juce::jmin (numIn, (int) input.size()); ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        processor.processBlock (buffer, midi);

        // Only the first numOut buffer channels are copied out; when inputs outnumber outputs, the
        // extra channel is dropped.
        for (int c = 0; c < numOut; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(size_t) c].begin() + start);
    }

    return output;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& prefix)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100).startsWithIgnoreCase (prefix))
            return parameter;

    return nullptr;
}

void setPlainValue (juce::AudioProcessorParameter& parameter, double value, double min, double max)
{
    // Maps linearly onto the normalised range with no clamping; for a range of -24 to 24, a value
    // of 6 gives 30 / 48 = 0.625. It requires max != min.
    parameter.setValueNotifyingHost ((float) ((value - min) / (max - min)));
}

Signal noise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    // The seed makes the signal the same on every run. The channels are filled one after another
    // from one generator, so they differ from each other.
    juce::Random random (seed);
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (auto& channel : signal)
        for (auto& x : channel)
            x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return signal;
}

}
