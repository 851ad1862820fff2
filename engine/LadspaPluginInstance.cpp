/*
 * Hosts one LADSPA plug-in loaded from a shared library. create opens the library, fetches the
 * descriptor and instantiates it at a sample rate. It then builds one Parameter per control port
 * and connects that port to the parameter's float field, so the plug-in reads the parameter's port
 * value directly. prepareToPlay re-instantiates at a new rate, recomputes rate-scaled ports,
 * reconnects the control ports and (re)activates. processBlock connects the audio ports to the
 * buffer's channels on every block before running. The 0 … 1 values held by the parameters are
 * what state saving and restoring carry.
 */
#include "engine/LadspaPluginInstance.h"

#include <cmath>
#include <cstring>

#include <dlfcn.h>

//==============================================================================
/** A control port: its 0 … 1 value, and the port value the plug-in reads, computed from it in
    float as JUCE's LADSPA host does (bounded ranges linear or logarithmic, times the sample rate
    where hinted, integer ports truncated, toggles switching at 0.5). */
class LadspaPluginInstance::Parameter final : public juce::AudioPluginInstance::Parameter
{
public:
    Parameter (LadspaPluginInstance& owner, int portIndex, const juce::String& portName, bool isInput)
        : instance (owner), port (portIndex), name (portName), automatable (isInput)
    {
        // The instance's sample rate must already be set here, because rate-hinted defaults read
        // it.
        reset();
    }

    float getValue() const override                                    { return normalised; }
    float getDefaultValue() const override                             { return defaultValue; }
    juce::String getName (int) const override                          { return name; }
    juce::String getLabel() const override                             { return {}; }
    bool isAutomatable() const override                                { return automatable; }
    juce::String getParameterID() const override                       { return juce::String (port); }

    void setValue (float newValue) override
    {
        // Only a changed value recomputes the port value, so setting the same value again leaves
        // portValue as it is; prepareToPlay works around this by toggling the first parameter away
        // and back.
        if (normalised != newValue)
        {
            portValue = toPortValue (newValue);
            normalised = newValue;
        }
    }

    juce::String getCurrentValueAsText() const override
    {
        // Integer ports show their truncated port value; other ports show four decimal places,
        // e.g. 632.4555 for the log midpoint of 20 … 20000.
        if (LADSPA_IS_HINT_INTEGER (hint().HintDescriptor))
            return juce::String ((int) portValue);

        return juce::String (portValue, 4);
    }

    /** The declared default (as JUCE reads the hints) at the instance's current rate. */
    void reset()
    {
        // Both the current and the default 0 … 1 value take the declared default's position, and
        // the port gets the declared value itself.
        const auto [value, zeroToOne] = getDefault();
        portValue = value;
        normalised = zeroToOne;
        defaultValue = zeroToOne;
    }

    /** A port whose range is a multiple of the rate takes its value at the current one. */
    void followSampleRate()
    {
        // Only rate-hinted ports move, recomputed from the unchanged 0 … 1 value: a port at 0.25
        // of 0 … 0.5·fs goes from 6000 at 48000 Hz to 5512.5 at 44100 Hz.
        if (LADSPA_IS_HINT_SAMPLE_RATE (hint().HintDescriptor))
            portValue = toPortValue (normalised);
    }

    // The address that connectControlPorts hands to the plug-in; it is this field of the Parameter
    // itself.
    float* getPortValue() noexcept                                     { return &portValue; }
    int getPort() const noexcept                                       { return port; }

private:
    const LADSPA_PortRangeHint& hint() const                           { return instance.plugin.PortRangeHints[port]; }

    float rateScale() const
    {
        return LADSPA_IS_HINT_SAMPLE_RATE (hint().HintDescriptor) ? (float) instance.getSampleRate() : 1.0f;
    }

    static float between (float low, float high, float alpha, bool useLog) noexcept
    {
        // Logarithmic interpolation needs both bounds positive and otherwise falls back to linear:
        // 20 … 20000 at 0.5 gives about 632.46 logarithmically, 10010 linearly.
        if (useLog && low > 0 && high > 0)
            return std::exp (std::log (low) * (1.0f - alpha) + std::log (high) * alpha);

        return low + (high - low) * alpha;
    }

    std::pair<float, float> getDefault() const
    {
        const auto hints = hint().HintDescriptor;

        // For no default and for the fixed defaults 0, 1, 100 and 440, the bounds are never read;
        // 100 and 440 take position 0.5 whatever the range.
        if (! LADSPA_IS_HINT_HAS_DEFAULT (hints))       return { 0.0f, 0.0f };
        if (LADSPA_IS_HINT_DEFAULT_0 (hints))           return { 0.0f, 0.0f };
        if (LADSPA_IS_HINT_DEFAULT_1 (hints))           return { 1.0f, 1.0f };
        if (LADSPA_IS_HINT_DEFAULT_100 (hints))         return { 100.0f, 0.5f };
        if (LADSPA_IS_HINT_DEFAULT_440 (hints))         return { 440.0f, 0.5f };

        const auto lower = hint().LowerBound * rateScale();
        const auto upper = hint().UpperBound * rateScale();

        if (LADSPA_IS_HINT_BOUNDED_BELOW (hints) && LADSPA_IS_HINT_DEFAULT_MINIMUM (hints))  return { lower, 0.0f };
        if (LADSPA_IS_HINT_BOUNDED_ABOVE (hints) && LADSPA_IS_HINT_DEFAULT_MAXIMUM (hints))  return { upper, 1.0f };

        // Low, middle and high defaults are the 0.25, 0.5 and 0.75 points between the bounds,
        // log-spaced when hinted; without a lower bound they fall through to 0.
        if (LADSPA_IS_HINT_BOUNDED_BELOW (hints))
        {
            const bool useLog = LADSPA_IS_HINT_LOGARITHMIC (hints);

            if (LADSPA_IS_HINT_DEFAULT_LOW (hints))     return { between (lower, upper, 0.25f, useLog), 0.25f };
            if (LADSPA_IS_HINT_DEFAULT_MIDDLE (hints))  return { between (lower, upper, 0.50f, useLog), 0.50f };
            if (LADSPA_IS_HINT_DEFAULT_HIGH (hints))    return { between (lower, upper, 0.75f, useLog), 0.75f };
        }

        return { 0.0f, 0.0f };
    }

    float toPortValue (float value) const
    {
        const auto hints = hint().HintDescriptor;
        const auto toInteger = [hints] (float v) { return LADSPA_IS_HINT_INTEGER (hints) ? (float) (int) v : v; };

        if (LADSPA_IS_HINT_TOGGLED (hints))
            return value < 0.5f ? 0.0f : 1.0f;

        const auto lower = hint().LowerBound * rateScale();
        const auto upper = hint().UpperBound * rateScale();

        // With both bounds, the 0 … 1 value is mapped across the range, then integer ports
        // truncate: 0.75 over 0 … 10 gives 7.5, stored as 7.
        if (LADSPA_IS_HINT_BOUNDED_BELOW (hints) && LADSPA_IS_HINT_BOUNDED_ABOVE (hints))
            return toInteger (between (lower, upper, value, LADSPA_IS_HINT_LOGARITHMIC (hints)));

        // With one bound only, the value is used as is (lower bound) or scaled by the upper bound;
        // with neither bound the port gets 0. Toggles are handled before any of this.
        if (LADSPA_IS_HINT_BOUNDED_BELOW (hints))   return toInteger (value);
        if (LADSPA_IS_HINT_BOUNDED_ABOVE (hints))   return toInteger (value * upper);

        return 0.0f;
    }

    LadspaPluginInstance& instance;
    const int port;
    const juce::String name;
    const bool automatable;

    // normalised is what the host and the state see, portValue is the float the plug-in's port is
    // connected to, and defaultValue is the 0 … 1 default.
    float normalised = 0.0f, portValue = 0.0f, defaultValue = 0.0f;
};

//==============================================================================
std::unique_ptr<LadspaPluginInstance> LadspaPluginInstance::create (const juce::File& library, int index,
                                                                    double sampleRate, int blockSize)
{
    // RTLD_NOW resolves the library's symbols at load, so an unresolvable one makes this call
    // fail.
    auto* libraryHandle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_LOCAL | RTLD_NOW);

    if (libraryHandle == nullptr)
        return nullptr;

    const auto descriptorFunction = reinterpret_cast<LADSPA_Descriptor_Function> (::dlsym (libraryHandle, "ladspa_descriptor"));
    const auto* descriptor = descriptorFunction != nullptr ? descriptorFunction ((unsigned long) index) : nullptr;

    // Only instantiate and connect_port are required; the other descriptor functions are checked
    // wherever they are called. The library is closed here because no instance exists yet to close
    // it.
    if (descriptor == nullptr || descriptor->instantiate == nullptr || descriptor->connect_port == nullptr)
    {
        ::dlclose (libraryHandle);
        return nullptr;
    }

    std::unique_ptr<LadspaPluginInstance> instance (new LadspaPluginInstance (libraryHandle, library, *descriptor));
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    // The parameters' defaults may scale with the rate: it is set before they are made.
    instance->setPlayConfigDetails ((int) instance->inputs.size(), (int) instance->outputs.size(), rate, blockSize);

    // On failure the instance is destroyed on return, and its destructor closes the library.
    if (! instance->instantiate (rate))
        return nullptr;

    juce::AudioProcessorParameterGroup tree;

    // Only control ports become parameters, in port order, so a parameter's index and its ID (the
    // port index) differ once audio ports come first.
    for (unsigned long i = 0; i < descriptor->PortCount; ++i)
    {
        const auto portDescriptor = descriptor->PortDescriptors[i];

        if (LADSPA_IS_PORT_CONTROL (portDescriptor))
        {
            auto parameter = std::make_unique<Parameter> (*instance, (int) i,
                                                          juce::String (descriptor->PortNames[i]).trim(),
                                                          LADSPA_IS_PORT_INPUT (portDescriptor));
            // controls keeps a non-owning pointer, because ownership passes to the tree and then
            // to the processor.
            instance->controls.push_back (parameter.get());
            tree.addChild (std::move (parameter));
        }
    }

    instance->setHostedParameterTree (std::move (tree));
    // The control ports are connected only after the tree is handed over, to the portValue fields
    // of the Parameters the processor now holds.
    instance->connectControlPorts();
    instance->setCurrentProgram (0);
    instance->setLatencySamples (0);

    // Some plug-ins expect to have been activated once before anything else.
    if (descriptor->activate != nullptr)      descriptor->activate (instance->handle);
    // The instance is deactivated right away and active stays false, so prepareToPlay activates it
    // without a preceding deactivate.
    if (descriptor->deactivate != nullptr)    descriptor->deactivate (instance->handle);

    return instance;
}

// Audio port indices are recorded in port order: channel i maps to the i-th audio input and the
// i-th audio output, and the counts set the channel counts.
LadspaPluginInstance::LadspaPluginInstance (void* library, const juce::File& libraryFile, const LADSPA_Descriptor& descriptor)
    : libraryHandle (library), file (libraryFile), plugin (descriptor)
{
    for (unsigned long i = 0; i < plugin.PortCount; ++i)
    {
        const auto portDescriptor = plugin.PortDescriptors[i];

        if (LADSPA_IS_PORT_AUDIO (portDescriptor))
        {
            if (LADSPA_IS_PORT_INPUT (portDescriptor))    inputs.push_back ((int) i);
            if (LADSPA_IS_PORT_OUTPUT (portDescriptor))   outputs.push_back ((int) i);
        }
    }
}

// Deactivation and cleanup run before dlclose, because the descriptor and its functions live in
// the library.
LadspaPluginInstance::~LadspaPluginInstance()
{
    if (handle != nullptr)
    {
        if (active && plugin.deactivate != nullptr)
            plugin.deactivate (handle);

        if (plugin.cleanup != nullptr)
            plugin.cleanup (handle);
    }

    handle = nullptr;
    ::dlclose (libraryHandle);
}

// Any current instance is torn down first, so at most one handle exists. The new handle has no
// ports connected, so callers reconnect the control ports and processBlock connects the audio
// ones.
bool LadspaPluginInstance::instantiate (double sampleRate)
{
    if (handle != nullptr)
    {
        if (active && plugin.deactivate != nullptr)
            plugin.deactivate (handle);

        active = false;

        if (plugin.cleanup != nullptr)
            plugin.cleanup (handle);

        handle = nullptr;
    }

    // The plug-in gets the rate truncated, e.g. 44100.5 as 44100; instantiatedRate keeps the exact
    // value, or 0 on failure.
    handle = plugin.instantiate (&plugin, (unsigned long) sampleRate);
    instantiatedRate = handle != nullptr ? sampleRate : 0.0;
    return handle != nullptr;
}

void LadspaPluginInstance::connectControlPorts()
{
    for (auto* control : controls)
        plugin.connect_port (handle, (unsigned long) control->getPort(), control->getPortValue());
}

//==============================================================================
void LadspaPluginInstance::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = getName();
    description.fileOrIdentifier = file.getFullPathName();
    description.uniqueId = description.deprecatedUid = plugin.UniqueID != 0 ? (int) plugin.UniqueID : file.hashCode();
    description.lastFileModTime = file.getLastModificationTime();
    description.lastInfoUpdateTime = juce::Time::getCurrentTime();
    description.pluginFormatName = "LADSPA";
    description.category = "Effect";
    description.manufacturerName = plugin.Maker != nullptr ? juce::String (plugin.Maker) : juce::String();
    description.version = LADSPA_VERSION;
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    description.isInstrument = false;
}

const juce::String LadspaPluginInstance::getName() const
{
    if (plugin.Label != nullptr)
        return plugin.Label;

    return file.getFileNameWithoutExtension();
}

//==============================================================================
void LadspaPluginInstance::prepareToPlay (double sampleRate, int samplesPerBlockExpected)
{
    setLatencySamples (0);
    // The rate is stored before any re-instantiation so that rate-hinted ports compute at the new
    // rate; the channel counts always come from the audio ports.
    setPlayConfigDetails ((int) inputs.size(), (int) outputs.size(), sampleRate, samplesPerBlockExpected);

    // After a failed instantiation instantiatedRate is 0, so the next positive rate tries again
    // and there is no earlier rate to fall back to.
    if (sampleRate > 0.0 && sampleRate != instantiatedRate)
    {
        const auto previousRate = instantiatedRate;

        if (! instantiate (sampleRate))
        {
            // Keep a working plug-in at the old rate rather than none.
            if (previousRate <= 0.0 || ! instantiate (previousRate))
                return;
        }

        // The 0 … 1 values carry over to the new instance; all controls are reconnected because a
        // new handle has no ports connected.
        for (auto* control : controls)
            control->followSampleRate();

        connectControlPorts();
    }

    // With no instance, nothing is activated, and processBlock passes the input channels through
    // and clears the rest.
    if (handle == nullptr)
        return;

    tempBuffer.setSize (juce::jmax (1, (int) outputs.size()), samplesPerBlockExpected);

    // As JUCE's host does: the first parameter's port value is computed afresh.
    if (auto* first = getParameters()[0])
    {
        const auto old = first->getValue();
        first->setValue (old < 0.5f ? 1.0f : 0.0f);
        first->setValue (old);
    }

    // A second prepareToPlay without releaseResources deactivates first, so activate and
    // deactivate stay paired.
    if (active && plugin.deactivate != nullptr)
        plugin.deactivate (handle);

    if (plugin.activate != nullptr)
        plugin.activate (handle);

    active = true;
}

void LadspaPluginInstance::releaseResources()
{
    // active goes false even without a deactivate function, so no later call deactivates an
    // inactive instance.
    if (handle != nullptr && active && plugin.deactivate != nullptr)
        plugin.deactivate (handle);

    active = false;
    tempBuffer.setSize (1, 1);
}

void LadspaPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (handle != nullptr)
    {
        // Audio ports are reconnected on every block, since the buffer's channel pointers can
        // differ; missing channels are connected as null.
        for (size_t i = 0; i < inputs.size(); ++i)
            plugin.connect_port (handle, (unsigned long) inputs[i],
                                 (int) i < numChannels ? buffer.getWritePointer ((int) i) : nullptr);

        if (plugin.run != nullptr)
        {
            // Output i shares channel i with input i, so run processes in place and overwrites the
            // input.
            for (size_t i = 0; i < outputs.size(); ++i)
                plugin.connect_port (handle, (unsigned long) outputs[i],
                                     (int) i < numChannels ? buffer.getWritePointer ((int) i) : nullptr);

            plugin.run (handle, (unsigned long) numSamples);
            return;
        }

        if (plugin.run_adding != nullptr)
        {
            // run_adding adds into its outputs, so they go to a cleared scratch buffer of the
            // block's length, which is then copied over the first channels; outputs beyond the
            // buffer's channels are dropped.
            tempBuffer.setSize ((int) outputs.size(), numSamples, false, false, true);
            tempBuffer.clear();

            for (size_t i = 0; i < outputs.size(); ++i)
                plugin.connect_port (handle, (unsigned long) outputs[i], tempBuffer.getWritePointer ((int) i));

            plugin.run_adding (handle, (unsigned long) numSamples);

            for (size_t i = 0; i < outputs.size(); ++i)
                if ((int) i < numChannels)
                    buffer.copyFrom ((int) i, 0, tempBuffer, (int) i, 0, numSamples);

            return;
        }
    }

    // Without an instance or a run function, the input channels pass unchanged and only the
    // channels from the input count up to the output count are zeroed.
    for (auto i = getTotalNumInputChannels(), e = getTotalNumOutputChannels(); i < e; ++i)
        buffer.clear (i, 0, numSamples);
}

//==============================================================================
bool LadspaPluginInstance::isInputChannelStereoPair (int index) const
{
    // Any valid channel index counts as part of a stereo pair.
    return juce::isPositiveAndBelow (index, getTotalNumInputChannels());
}

bool LadspaPluginInstance::isOutputChannelStereoPair (int index) const
{
    return juce::isPositiveAndBelow (index, getTotalNumOutputChannels());
}

const juce::String LadspaPluginInstance::getInputChannelName (int index) const
{
    // A channel is named by its audio port's trimmed name; out-of-range indices give an empty
    // string.
    if (juce::isPositiveAndBelow (index, getTotalNumInputChannels()) && index < (int) inputs.size())
        return juce::String (plugin.PortNames[inputs[(size_t) index]]).trim();

    return {};
}

const juce::String LadspaPluginInstance::getOutputChannelName (int index) const
{
    if (juce::isPositiveAndBelow (index, getTotalNumOutputChannels()) && index < (int) outputs.size())
        return juce::String (plugin.PortNames[outputs[(size_t) index]]).trim();

    return {};
}

void LadspaPluginInstance::setCurrentProgram (int)
{
    // Since there are no programs, selecting any program resets every control to its declared
    // default.
    for (auto* control : controls)
        control->reset();
}

//==============================================================================
void LadspaPluginInstance::getStateInformation (juce::MemoryBlock& destData)
{
    // The state is one native float per parameter, holding its 0 … 1 value in parameter order; 3
    // parameters give 12 bytes.
    const auto& parameters = getParameters();
    destData.setSize ((size_t) parameters.size() * sizeof (float));
    destData.fillWith (0);

    auto* values = juce::unalignedPointerCast<float*> (destData.getData());

    for (int i = 0; i < parameters.size(); ++i)
        values[i] = parameters[i]->getValue();
}

void LadspaPluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    const auto& parameters = getParameters();
    // Only whole floats up to the parameter count are read. For example, 10 bytes with 3
    // parameters set the first 2 and leave the third unchanged; extra bytes are ignored.
    const auto count = juce::jmin (parameters.size(), sizeInBytes / (int) sizeof (float));
    const auto* values = static_cast<const char*> (data);

    for (int i = 0; i < count; ++i)
    {
        float value;
        std::memcpy (&value, values + (size_t) i * sizeof (float), sizeof (float));
        parameters[i]->setValue (value);
    }
}
