#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <ladspa.h>

#include <memory>
#include <vector>

/**
    One LADSPA plug-in, instantiated at the sample rate it runs at (LadspaPluginFormat makes
    it). prepareToPlay at another rate than the current instantiation's cleans that one up and
    instantiates the plug-in anew at the new rate, with the same control port values (ports
    whose range scales with the rate are recomputed from their 0 … 1 value at the new rate).

    Parameters, description, state and processing behave as in JUCE's LADSPA host.
    prepareToPlay and releaseResources must not run while a block is processed.
*/
class LadspaPluginInstance final : public juce::AudioPluginInstance
{
public:
    /** Null when the library has no descriptor at `index` or the plug-in cannot be
        instantiated at `sampleRate`. */
    static std::unique_ptr<LadspaPluginInstance> create (const juce::File& library, int index,
                                                         double sampleRate, int blockSize);

    ~LadspaPluginInstance() override;

    //==============================================================================
    void fillInPluginDescription (juce::PluginDescription&) const override;
    const juce::String getName() const override;

    bool acceptsMidi() const override                       { return false; }
    bool producesMidi() const override                      { return false; }
    double getTailLengthSeconds() const override            { return 0.0; }

    void prepareToPlay (double sampleRate, int samplesPerBlockExpected) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;

    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    const juce::String getInputChannelName (int index) const override;
    const juce::String getOutputChannelName (int index) const override;

    int getNumPrograms() override                           { return 0; }
    int getCurrentProgram() override                        { return 0; }
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override        { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& data) override              { getStateInformation (data); }
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override   { setStateInformation (data, sizeInBytes); }

    bool hasEditor() const override                         { return false; }
    juce::AudioProcessorEditor* createEditor() override     { return nullptr; }

    //==============================================================================
    /** The rate the plug-in is currently instantiated at. */
    double getInstantiatedSampleRate() const noexcept       { return instantiatedRate; }

private:
    class Parameter;

    LadspaPluginInstance (void* libraryHandle, const juce::File& library, const LADSPA_Descriptor& descriptor);

    bool instantiate (double sampleRate);
    void connectControlPorts();

    void* libraryHandle = nullptr;
    juce::File file;
    const LADSPA_Descriptor& plugin;
    LADSPA_Handle handle = nullptr;
    double instantiatedRate = 0.0;
    bool active = false;

    std::vector<int> inputs, outputs;
    std::vector<Parameter*> controls;
    juce::AudioBuffer<float> tempBuffer { 1, 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LadspaPluginInstance)
};
