#pragma once

#include "engine/PeriodCapture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/**
    The long sine sweep (262144 samples, logarithmic or linear) and the captures of its
    processed output in two buffer pairs; the complete pair is handed over through the
    published pointers and the ready flag, which the reader clears.

    Plain state without a thread or a lock: the engine holds its result lock around the
    capture and the reset. The buffers are allocated once, in the constructor.
*/
class LongSweepCapture
{
public:
    /** Allocates the two pairs, zeroed, for one sweep period at this rate. */
    explicit LongSweepCapture (float sampleRate);

    //==============================================================================
    /** Zeroes both pairs, writes the first next, and clears the ready flag. */
    void reset() noexcept;

    /** Writing starts again with the first pair and a fresh capture; what is published stays. */
    void restart() noexcept                 { buffers.restart(); }

    /** Writes one block of the sweep, amplitude · sin φ(t), into the first numChannels
        channels. The sweep's clock (samples and seconds since its start) advances one sample
        per sample and wraps after one period. */
    void generate (juce::AudioBuffer<double>& buffer, int numChannels, double amplitude, int& clockSamples,
                   double& clockSeconds, double sampleDuration) const noexcept;

    /** Writes one block of processed output into the capture (right may be null) and
        publishes each capture completed whole. Returns the number published. */
    int capture (const double* left, const double* right, int numSamples, int generatorPosition, int latency) noexcept;

    //==============================================================================
    /** One sweep period in seconds: 262144 / sample rate. */
    const double duration;

    /** 1 logarithmic, else linear; start and end frequency (Hz). */
    std::atomic<int> logarithmic { 1 };
    std::atomic<double> startFrequency { 20.0 }, endFrequency { 22050.0 };

    /** The two capture pairs. */
    PeriodCapture<2> buffers;

    /** The last capture published, and whether one has come since the reader took the last. */
    std::atomic<double*> publishedLeft { nullptr }, publishedRight { nullptr };
    std::atomic<bool> ready { false };

private:
    JUCE_DECLARE_NON_COPYABLE (LongSweepCapture)
};
