/*
 * Designs and runs the test tone's notch. design() replaces the shared coefficients, prepares the
 * per-channel filters and clears their state; filter() runs them in place.
 */
#include "engine/TestToneNotch.h"

void TestToneNotch::design (double sampleRate, double frequency, int numChannels, int maximumBlockSize)
{
    *filters.state = *juce::dsp::IIR::Coefficients<double>::makeNotch (sampleRate, frequency, 5.0);
    designedChannels = numChannels;
    filters.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) numChannels });
    filters.reset();
}

void TestToneNotch::filter (juce::AudioBuffer<double>& buffer, int numChannels, bool forgetBlock)
{
    // The count is clamped to the designed channels and the buffer's channels, so no channel
    // reaches a filter that was not prepared for it.
    const int filtered = juce::jmin (numChannels, designedChannels, buffer.getNumChannels());

    if (filtered <= 0)
        return;

    juce::dsp::AudioBlock<double> block (buffer);
    auto channels = block.getSubsetChannelBlock (0, (size_t) filtered);
    filters.process (juce::dsp::ProcessContextReplacing<double> (channels));

    if (forgetBlock)
        filters.reset();
}
