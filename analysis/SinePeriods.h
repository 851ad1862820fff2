#pragma once

/**
    The test frequency of the sine signals, held as whole periods per measurement block so
    that the tone lies exactly on an FFT bin.

    A usable count lies in 1 … N/2 − 1: 0 periods is DC, N/2 is Nyquist (where a sine
    sampled at phase 0 is all zeros), and anything above folds back as an alias. The engine
    clamps every count it stores or plays to that range.
*/
struct SinePeriods
{
    /** The count kept within 1 … blockSize / 2 − 1. */
    static int clamp (int periods, int blockSize) noexcept;

    /** Whole periods per block of a tone at frequencyHz, for the given rate and block
        length: trunc (f · N / fs), as the frequency controls snap (a frequency a billionth
        of a period short of a bin, as a bin's own frequency in Hz may be after rounding,
        counts as that bin), then clamped as above.
        A frequency at or above fs / 2 (infinity too) gives N/2 − 1, the highest bin below
        Nyquist; zero, a negative frequency or NaN gives 1. Callers that must tell the user a tone
        is out of range check frequencyHz < fs / 2 themselves. */
    static int forFrequency (double frequencyHz, double sampleRate, int blockSize) noexcept;

    /** The odd count of periods nearest to frequencyHz · N / fs, kept within 1 … N/2 − 1 (the
        highest odd count there when N/2 − 1 is even). An odd count puts every harmonic and
        every folded harmonic of the tone below order N/2 on a bin of its own. */
    static int oddForFrequency (double frequencyHz, double sampleRate, int blockSize) noexcept;

    /** The frequency in Hz that a count of periods plays: periods · fs / N, in double. */
    static double toFrequency (int periods, double sampleRate, int blockSize) noexcept;

    /** The count used where none is stored: the whole periods that put the tone nearest
        below 1 kHz, trunc (N · 1000 / fs) (not clamped). */
    static int defaultCount (double sampleRate, int blockSize) noexcept;
};
