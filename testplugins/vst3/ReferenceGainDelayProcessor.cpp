/*
 * Gain followed by a ring-buffer delay, in single or double precision. The constructor creates the
 * gain parameter and reports the latency; prepareToPlay sizes delayLine at one row per input
 * channel, each KQ_DELAY_SAMPLES long, and rewinds delayPosition. Both processBlock overloads go
 * through process. Before prepareToPlay, delayLine has no channels, so process clears every output
 * channel. The saved state is only the gain value.
 */
#include "ReferenceGainDelayProcessor.h"

#include "ReferencePluginBehaviour.h"

#include <cmath>

ReferenceGainDelayProcessor::ReferenceGainDelayProcessor()
    : AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // addParameter takes ownership of the parameter; the raw pointer kept in gain stays valid for
    // the processor's lifetime.
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                  juce::NormalisableRange<float> ((float) KQ_GAIN_MIN_DB,
                                                                                                  (float) KQ_GAIN_MAX_DB),
                                                                  (float) KQ_GAIN_DEFAULT_DB,
                                                                  juce::AudioParameterFloatAttributes().withLabel ("dB"));
    gain = parameter.get();
    addParameter (parameter.release());

    // Reported from the start so that a host asking before prepareToPlay already knows it.
    setLatencySamples (KQ_DELAY_SAMPLES);
}

const juce::String ReferenceGainDelayProcessor::getName() const
{
    return JucePlugin_Name;
}

void ReferenceGainDelayProcessor::prepareToPlay (double, int)
{
    // jmax keeps at least one row, even for a layout without inputs.
    delayLine.setSize (juce::jmax (1, getTotalNumInputChannels()), KQ_DELAY_SAMPLES);
    delayLine.clear();
    delayPosition = 0;
    setLatencySamples (KQ_DELAY_SAMPLES);
}

void ReferenceGainDelayProcessor::releaseResources()
{
}

bool ReferenceGainDelayProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in  = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Inputs must equal outputs, and be mono or stereo.
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void ReferenceGainDelayProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}

void ReferenceGainDelayProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}

template <typename SampleType>
void ReferenceGainDelayProcessor::process (juce::AudioBuffer<SampleType>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples  = buffer.getNumSamples();
    // Output channels beyond the delay line's rows are cleared below rather than processed.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), delayLine.getNumChannels());
    // Read once per block: −6 dB, for example, gives 10^(−0.3) ≈ 0.501.
    const auto factor      = std::pow (10.0, (double) gain->get() / 20.0);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        auto* line = delayLine.getWritePointer (c);
        auto pos = delayPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            // The slot is read before it is overwritten, so the output is the input from
            // KQ_DELAY_SAMPLES samples earlier; until then, the cleared line yields zeros.
            samples[i] = (SampleType) (factor * line[pos]);
            line[pos] = x;

            if (++pos == KQ_DELAY_SAMPLES)
                pos = 0;
        }
    }

    for (auto c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    // Each channel advanced only a local copy of the position, so the shared position moves once
    // per block: from 3 with 10 samples and a delay of 8, it becomes 5.
    delayPosition = (delayPosition + numSamples) % KQ_DELAY_SAMPLES;
}

void ReferenceGainDelayProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, false);
    stream.writeFloat (gain->get());
}

void ReferenceGainDelayProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Missing data, or data shorter than one float, leaves the gain unchanged.
    if (data == nullptr || sizeInBytes < (int) sizeof (float))
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    *gain = stream.readFloat();
}

// Factory the JUCE plug-in wrapper calls; the caller owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ReferenceGainDelayProcessor();
}
