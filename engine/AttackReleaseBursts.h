#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/**
    The attack/release signal and its capture: a cycle of silence (the pre-roll), then three
    sine bursts of given durations and levels, and a ring holding one whole cycle of the
    processed output, so that ring position and cycle position coincide.

    Plain state without a thread or a lock: the engine holds its signal lock around the
    generation, the ring writes and the ring's resizing, and stops itself before it changes
    the parameters. Only resizeRing() allocates.
*/
class AttackReleaseBursts
{
public:
    /** Silence before the first burst, in seconds. */
    static constexpr float preRollSeconds = 2.0f;

    /** Bursts of 1, 2 and 1 s at −20, 0 and −20 dB, and an empty ring. */
    AttackReleaseBursts() noexcept;

    //==============================================================================
    /** Stores the three burst durations (s) and levels (dB), held to what the ring can take
        (analysis::DynamicsCurves::limitBursts). The ring keeps its length until
        resizeRing(). */
    void setParameters (const float (&durations)[3], const float (&levelsDb)[3]) noexcept;

    /** One whole cycle in seconds, pre-roll included, summed in float. */
    float getCycleSeconds() const noexcept;

    /** Makes the ring numChannels × one cycle of samples (at least 1), cleared, and starts
        writing it from its beginning. Allocates. */
    void resizeRing (int numChannels, double sampleDuration);

    /** Writing starts again at the ring's beginning; what it holds stays. */
    void restart() noexcept                 { writePos = 0; }

    /** Writes one block of the cycle into the first numChannels channels: silence, then
        10^(dB / 20) · sin (periods · 2π · n / N) at the level of the burst that sample n
        falls in. The cycle's clock (samples and seconds since its start) advances by one
        sample per sample and wraps at the end of the cycle. */
    void generate (juce::AudioBuffer<double>& buffer, int numChannels, int periods, int& clockSamples,
                   double& clockSeconds, double sampleDuration) const noexcept;

    /** Copies one block of output into the ring at the write position, left into ring
        channel 0 and right into every other ring channel, wrapping as often as needed. */
    void writeRing (const double* left, const double* right, int numSamples) noexcept;

    //==============================================================================
    /** Burst durations (s) and levels (dB). */
    std::atomic<float> times[3], levels[3];

    /** One whole cycle of the processed output. */
    juce::AudioBuffer<double> ring;

    /** Where the next block goes into the ring. */
    int writePos = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (AttackReleaseBursts)
};
