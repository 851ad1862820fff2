#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The test signals of the measurement engine, written into the first channels of a
    block buffer that starts cleared.

    The per-block signals are pure functions of the block; the sweeps and bursts are
    evaluated one sample at a time by the engine, which owns their time base, through the
    sample functions here. Nothing here allocates.
*/
struct TestSignalGenerator
{
    /** 2π as the engine writes it, so the phase of every per-block sine is exact at n = 0. */
    static constexpr double twoPi = 6.283185307179586;

    /** The level ratio of the SMPTE high tone to the low tone, 10^(−12/20). */
    static constexpr double smpteHighToneRatio = 0.25118864315095796;


    //==============================================================================
    /** Sample 0 of each of the first numChannels channels = height. */
    static void writeImpulse (juce::AudioBuffer<double>& buffer, int numChannels, double height) noexcept;

    /** Uniform noise in [−1, 1), one generator sequence continued across the channels. */
    static void writeNoise (juce::AudioBuffer<double>& buffer, int numChannels, juce::Random& random) noexcept;

    /** amplitude · sin (periods · 2π · n / N): a whole number of periods, phase 0 at n = 0,
        so consecutive blocks join without a step. */
    static void writeSine (juce::AudioBuffer<double>& buffer, int numChannels, int periods, double amplitude) noexcept;

    /** amplitude · (sin (p1 · 2π n / N) + 10^(−12/20) · sin (p2 · 2π n / N)); the peak is
        about 1.2512 · amplitude, and an amplitude of 1 leaves every sample as the sum itself. */
    static void writeTwoTone (juce::AudioBuffer<double>& buffer, int numChannels, int periodsLow, int periodsHigh,
                              double amplitude = 1.0) noexcept;

    /** Writes valueAt (n) for n = 0 … N − 1 into the first numChannels channels, the same
        value into each. valueAt is called for every n, in order, even when no channel is
        written, so that a signal with a clock of its own keeps time. */
    template <typename ValueAt>
    static void writeSamples (juce::AudioBuffer<double>& buffer, int numChannels, ValueAt&& valueAt) noexcept
    {
        const int n = buffer.getNumSamples();
        double* first = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;

        for (int i = 0; i < n; ++i)
        {
            const double value = valueAt (i);

            if (first != nullptr)
                first[i] = value;
        }

        for (int ch = 1; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, first, n);
    }

    //==============================================================================
    /** Whole periods per block of a tone near the given frequency, rounded down:
        (int) ((1 / fs) · f / (1 / N)). */
    static int wholePeriodsPerBlock (double frequency, float sampleRate, int blockSize) noexcept;

    /** sin (periods · 2π · n / N) evaluated the way writeSine() does. */
    static double sineSample (int periods, int n, double inverseBlockSize) noexcept;

    /** Phase of the long sweep at time t of a period T from f1 to f2; logarithmic or linear. */
    static double longSweepPhase (double t, double T, double f1, double f2, bool logarithmic) noexcept;

    /** The Hammerstein excitation at time t, fade-in included, for unit amplitude
        (analysis::HammersteinSweep::unitSample). */
    static double hammersteinSample (double t, double T, double f1, double f2) noexcept;
};
