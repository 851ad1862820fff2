#pragma once

#include <juce_core/juce_core.h>

/**
    The frequencies of the stepped-frequency sine and how long each is held.

    Every entry lies exactly on an FFT bin of the block: bins 2 … 10, then steps of
    about 10 % (bin = (int) (bin · 1.101)) up to just under Nyquist.
*/
struct SteppedFrequencyTable
{
    /** Replaces the contents of frequencies with the table for this rate and block size.
        Allocates; call it only while the engine is stopped. */
    static void build (juce::Array<float>& frequencies, float sampleRate, int blockSize);

    /** Blocks each frequency is played before it is measured: 10 per multiple of
        44.1 kHz (10 at 44.1/48 kHz, 20 at 88.2/96 kHz, 40 at 176.4/192 kHz), and never
        fewer than 10, so that rates below 44.1 kHz still advance. */
    static int settleBlocks (float sampleRate) noexcept;

    /** The whole periods per block (= FFT bin) of a table frequency, computed in float the
        same way as the generator, so the measured bin is the played one. */
    static int periodsForFrequency (float frequency, float sampleRate, int blockSize) noexcept;
};
