/*
 * Feeds a double-precision measurement block to a JUCE processor in fixed-size processBlock calls,
 * each counted through processCounted. When the processor runs in single precision, process copies
 * the carried channels into the float image, processes the image and copies them back.
 * countNonFiniteOutput then scans whichever buffer the processor actually wrote.
 */
#include "engine/ProcessingPath.h"

#include <cmath>

namespace
{
    /** Samples of a processed buffer that are NaN or infinite, over every channel. */
    template <typename Sample>
    int countNonFinite (const juce::AudioBuffer<Sample>& buffer) noexcept
    {
        int count = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const Sample* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                count += std::isfinite (samples[i]) ? 0 : 1;
        }

        return count;
    }

    /** Copies the first numChannels channels, converting the sample type. */
    template <typename Destination, typename Source>
    void convertChannels (juce::AudioBuffer<Destination>& destination, const juce::AudioBuffer<Source>& source,
                          int numChannels) noexcept
    {
        // Samples are clamped to the shorter buffer, but channels are not: numChannels must fit
        // both, which process ensures for the block by clamping it to the block's channel count.
        const int numSamples = juce::jmin (destination.getNumSamples(), source.getNumSamples());

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const Source* from = source.getReadPointer (ch);
            Destination* to = destination.getWritePointer (ch);

            for (int i = 0; i < numSamples; ++i)
                to[i] = (Destination) from[i];
        }
    }
}

ProcessingPath::ProcessingPath (juce::AudioProcessor& processorToUse, int samplesPerCall) noexcept
    : processor (processorToUse),
      subBlockSize (samplesPerCall)
{
}

bool ProcessingPath::isDoublePrecision() const noexcept
{
    return processor.getProcessingPrecision() == juce::AudioProcessor::doublePrecision;
}

template <typename Buffer>
long ProcessingPath::processInSubBlocks (Buffer& buffer)
{
    auto* const* channels = buffer.getArrayOfWritePointers();
    const int numChannels = buffer.getNumChannels();
    long mostAllocations = 0;

    // Only whole sub-blocks are processed. With 1000 samples and subBlockSize 256, calls start at
    // 0, 256 and 512; 768 + 256 > 1000 ends the loop, so the last 232 samples are left untouched.
    for (int start = 0; start + subBlockSize <= buffer.getNumSamples(); start += subBlockSize)
    {
        // Refers to the block's memory (no copy, no allocation up to 32 channels).
        Buffer chunk (channels, numChannels, start, subBlockSize);
        // The result is the largest single-call count, not a sum over the calls.
        mostAllocations = juce::jmax (mostAllocations, processCounted (chunk));
    }

    return mostAllocations;
}

long ProcessingPath::process (juce::AudioBuffer<double>& block, juce::AudioBuffer<float>& floatImage, int numChannels)
{
    if (isDoublePrecision())
        return processInSubBlocks (block);

    // Example: numChannels 4 on a 2-channel block carries 2. Channels of the image beyond the
    // carried ones keep whatever the processor wrote there.
    const int carried = juce::jmin (numChannels, block.getNumChannels());
    convertChannels (floatImage, block, carried);
    const long mostAllocations = processInSubBlocks (floatImage);
    convertChannels (block, floatImage, carried);
    return mostAllocations;
}

int ProcessingPath::countNonFiniteOutput (const juce::AudioBuffer<double>& block,
                                          const juce::AudioBuffer<float>& floatImage) const noexcept
{
    // Every channel the processor wrote, carried back or not.
    return isDoublePrecision() ? countNonFinite (block) : countNonFinite (floatImage);
}
