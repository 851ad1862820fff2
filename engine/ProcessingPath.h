#pragma once

#include "engine/AllocationCounter.h"
#include "engine/RealtimeCallCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    How a measurement block reaches the processor: in processBlock calls of subBlockSize
    samples that refer to the block's memory, in whichever precision the processor runs, with
    an empty MIDI buffer, and with the heap allocations and the real-time-unsafe calls of each
    call counted (AllocationCounter, RealtimeCallCounter).

    In single precision, the measured channels are converted into a float image of the block,
    processed there and converted back; output channels beyond them stay in the image. Nothing
    here allocates or locks.
*/
class ProcessingPath
{
public:
    /** A path to a processor that outlives it. */
    ProcessingPath (juce::AudioProcessor& processorToUse, int samplesPerCall) noexcept;

    /** Processes block in place, in calls of subBlockSize samples, through floatImage (the
        same size) when the processor runs in single precision; there channels
        0 … numChannels − 1 are carried over and back. Returns the most allocations the
        processor made in any one call. */
    long process (juce::AudioBuffer<double>& block, juce::AudioBuffer<float>& floatImage, int numChannels);

    /** One processBlock call on the whole buffer; returns the allocations the processor made
        in it. Its real-time call counts are kept in getLastCallCounts() and added to
        takeMostCallCounts(). */
    template <typename Buffer>
    long processCounted (Buffer& buffer)
    {
        AllocationCounter::beginPluginCall();
        RealtimeCallCounter::beginPluginCall();
        processor.processBlock (buffer, emptyMidi);
        RealtimeCallCounter::endPluginCall (lastCallCounts);
        mostCallCounts.keepMost (lastCallCounts);
        return AllocationCounter::endPluginCall();
    }

    /** The real-time call counts of the last processBlock call. */
    const RealtimeCallCounts& getLastCallCounts() const noexcept   { return lastCallCounts; }

    /** Copies, count by count, the most of any call since the last take into `counts`, and
        starts over. */
    void takeMostCallCounts (RealtimeCallCounts& counts) noexcept
    {
        counts = mostCallCounts;
        mostCallCounts.clear();
    }

    /** Samples that are NaN or infinite in every channel the processor wrote in the last
        process(): those of block in double precision, of floatImage in single. */
    int countNonFiniteOutput (const juce::AudioBuffer<double>& block, const juce::AudioBuffer<float>& floatImage) const noexcept;

    /** True when the processor runs in double precision. */
    bool isDoublePrecision() const noexcept;

private:
    template <typename Buffer>
    long processInSubBlocks (Buffer& buffer);

    juce::AudioProcessor& processor;
    const int subBlockSize;
    juce::MidiBuffer emptyMidi;
    RealtimeCallCounts lastCallCounts, mostCallCounts;

    JUCE_DECLARE_NON_COPYABLE (ProcessingPath)
};
