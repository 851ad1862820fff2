#pragma once

#include "engine/PeriodCapture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/**
    The Hammerstein mode's exponential sweep with its fade-in, and the captures of its
    processed output in three buffer pairs that rotate, so that the published pair is never
    the one being written. Captures are published every second period: a toggle, set at the
    start of a run, flips at each period's end of the generator.

    Readers wait while `publishing` is set before they copy the two pointers. Plain state
    without a thread or a lock; only setSweep() allocates.
*/
class HammersteinCapture
{
public:
    /** No sweep yet: setSweep() makes the buffers. */
    explicit HammersteinCapture (float sampleRate) noexcept;

    //==============================================================================
    /** Takes back what was published, stores the sweep (duration s, start and end Hz) and
        replaces the three pairs by zeroed ones of one period. Allocates. */
    void setSweep (double durationSeconds, double start, double end);

    /** One sweep period in samples: (int) (fs · duration), at least 1. */
    int getLength() const noexcept          { return buffers.getPeriod(); }

    /** Writing starts again with the first pair and a fresh capture, nothing is published,
        and the next completed capture may be. */
    void restart() noexcept;

    /** Writes one block of the sweep, amplitude × the unit sweep, into the first numChannels
        channels. The sweep's clock (samples since its start) advances one sample per sample;
        at each period's end it wraps and flips the publish toggle. */
    void generate (juce::AudioBuffer<double>& buffer, int numChannels, double amplitude, int& clockSamples,
                   double sampleDuration) noexcept;

    /** Writes one block of processed output into the capture (right may be null) and
        publishes each capture completed whole while the toggle is set. Returns the number
        published. */
    int capture (const double* left, const double* right, int numSamples, int generatorPosition, int latency) noexcept;

    //==============================================================================
    /** The sweep: duration (s), start and end frequency (Hz). */
    double duration = 0.0, startFrequency = 1.0, endFrequency = 22050.0;

    /** The three capture pairs. */
    PeriodCapture<3> buffers;

    /** The last capture published, and set while the two pointers change. */
    std::atomic<double*> publishedLeft { nullptr }, publishedRight { nullptr };
    std::atomic<bool> publishing { false };

    /** Whether a capture completed now is published. */
    bool publishToggle = true;

private:
    const float sampleRate;

    JUCE_DECLARE_NON_COPYABLE (HammersteinCapture)
};
