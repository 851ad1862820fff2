#pragma once

#include "engine/PlainAudioProcessor.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

/**
    Stereo effect for timing the measurement loop from the processor's side: each
    processBlock call runs a fixed amount of arithmetic (none for a pass-through) and is
    timed, and every call that opens a measurement block (one in callsPerBlock, counted
    from the last reset) closes the previous block, so that another thread can wait for
    blocks and read how long each took from start to start and how much of that was spent
    inside processBlock. Processes in double precision when asked to.
*/
class CountingProcessor : public PlainAudioProcessor
{
public:
    /** A pass-through until setWorkPerCall is given some work. */
    explicit CountingProcessor (int callsPerMeasurementBlock);

    /** Iterations of the arithmetic loop run over every sample of every call (0: none). */
    void setWorkPerCall (int iterations) noexcept           { workIterations = iterations; }

    /** Finds the number of iterations that makes one call on numSamples stereo samples
        take about targetSeconds on this machine. */
    int calibrateWork (int numSamples, double targetSeconds);

    /** Forgets every call so far; the next call opens a block. Call while no thread processes. */
    void resetCount();

    /** Timing of one measurement block, in seconds of wall time. */
    struct BlockTiming
    {
        double period = 0.0;        ///< from the start of its first call to the start of the next block
        double processing = 0.0;    ///< spent inside its processBlock calls
    };

    /** Waits until the block under way (or the next one to start) has been followed by the
        start of another, and returns its timing (zeros after a 10 s time-out). */
    BlockTiming waitForNextBlock();

    //==============================================================================
    const juce::String getName() const override                     { return "CountingProcessor"; }
    void prepareToPlay (double, int) override                       {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override         { return true; }

    /** Keeps the arithmetic from being optimised away. */
    double sink = 0.0;

private:
    template <typename Sample>
    void work (juce::AudioBuffer<Sample>& buffer) noexcept;

    void startCall();
    void endCall();

    const int callsPerBlock;
    int workIterations = 0;

    std::mutex mutex;
    std::condition_variable blockStarted;
    std::int64_t calls = 0, completedBlocks = 0;
    double blockStart = 0.0, callStart = 0.0, processingInBlock = 0.0;
    BlockTiming lastCompleted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CountingProcessor)
};
