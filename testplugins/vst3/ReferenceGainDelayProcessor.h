#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/**
    The VST3 reference plug-in: a gain in dB followed by a pure delay of
    KQ_DELAY_SAMPLES samples, which it reports as its latency.

        y[n] = 10^(gain / 20) * x[n - KQ_DELAY_SAMPLES]

    Mono or stereo (inputs = outputs), single and double precision, no editor of its own.
    The gain applies exactly from the first sample of each block (no smoothing), so the
    output is known sample for sample.
*/
class ReferenceGainDelayProcessor final : public juce::AudioProcessor
{
public:
    ReferenceGainDelayProcessor();
    ~ReferenceGainDelayProcessor() override = default;

    //==============================================================================
    /** Clears the delay line and reports the latency. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override  { return true; }

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override      { return nullptr; }
    bool hasEditor() const override                          { return false; }

    const juce::String getName() const override;
    bool acceptsMidi() const override                        { return false; }
    bool producesMidi() const override                       { return false; }
    double getTailLengthSeconds() const override             { return 0.0; }

    int getNumPrograms() override                            { return 1; }
    int getCurrentProgram() override                         { return 0; }
    void setCurrentProgram (int) override                    {}
    const juce::String getProgramName (int) override         { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The state is the gain in dB as one little-endian float. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The gain parameter (ID "gain", dB, linear range -60..+60, default 0). */
    juce::AudioParameterFloat& getGainParameter() noexcept   { return *gain; }

private:
    template <typename SampleType>
    void process (juce::AudioBuffer<SampleType>& buffer);

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioBuffer<double> delayLine;
    int delayPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceGainDelayProcessor)
};
