#pragma once

#include <juce_dsp/juce_dsp.h>

/**
    The notch that takes the test tone out of the processed block, leaving the residual
    (noise and distortion) for THD+N: a second-order IIR notch (Q = 5) per measured channel
    sharing one set of coefficients, its state kept from block to block.

    No lock of its own: the engine designs and runs it under its result lock. design()
    allocates; filter() does not.
*/
class TestToneNotch
{
public:
    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<double>, juce::dsp::IIR::Coefficients<double>>;

    TestToneNotch() = default;

    /** Redesigns the notch for a tone at frequency (Hz) on numChannels channels and clears
        its state. */
    void design (double sampleRate, double frequency, int numChannels, int maximumBlockSize);

    /** Filters the first numChannels channels of buffer in place (no more than the notch was
        designed for). A block that held NaN or infinity (forgetBlock) would stay in the state
        for good: the state is cleared after it, so that the blocks that follow are filtered
        as if it had not been. */
    void filter (juce::AudioBuffer<double>& buffer, int numChannels, bool forgetBlock);

    /** The filters; design() and filter() are all the engine uses. */
    Filter filters;

private:
    int designedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (TestToneNotch)
};
