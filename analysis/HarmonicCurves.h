#pragma once

#include "analysis/PlotAxes.h"

namespace analysis
{

/**
    Curves of the harmonic analysis: the output spectrum of the sine or two-tone test, and
    THD or fundamental gain over the stepped frequency sweep.
*/
struct HarmonicCurves
{
    /** Frequency axis 20 Hz … fs/2 (logarithmic) with the level axis −200 … 0 dB, or
        −10 … +10 dB for the fundamental gain over the stepped sweep. */
    static PlotAxes axes (float sampleRate, bool gainOverFrequency) noexcept;

    /** Points per spectrum curve: N/2 − 1. */
    static int getNumSpectrumPoints (int blockSize) noexcept   { return blockSize / 2 - 1; }

    /** Level of bins 1 … N/2 − 1 relative to a full-scale sine, 20·log10(|X[k]|·2/N + ε):
        a sine of peak A on a bin reads 20·log10(A). ε is 1e−15, except for bin 1 of the
        first curve, which uses 1e−10. Bin k lies at (fs/2)·k/(N/2 − 1); bins below 20 Hz
        fall left of the plot. `spectrum` is in the FFTReal layout. */
    static void computeSpectrum (const double* spectrum, int blockSize, float sampleRate,
                                 bool firstCurve, Curve& curve);

    /** One point per stepped frequency: x from `frequencies[i]` (Hz), y from `values[i]`
        (THD or gain in dB; 0 where `values` has fewer than i + 1 entries, −500 marks a step
        not measured yet and lies far below the plot). Resizes `curve` to numFrequencies. */
    static void computeSteppedSweep (const float* frequencies, int numFrequencies,
                                     const float* values, int numValues,
                                     float sampleRate, bool gainOverFrequency, Curve& curve);
};

} // namespace analysis
