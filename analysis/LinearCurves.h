#pragma once

#include "analysis/PlotAxes.h"

namespace analysis
{

/**
    Curves of the linear analysis: magnitude and phase response from the spectrum of one
    processed block, and the impulse response (the block itself).

    Spectra are in the transform layout of FFTReal (re X[k] at k, −im X[k] at N/2 + k,
    unscaled). Magnitude and phase curves have N/2 − 1 points, one per bin k = 1 … N/2 − 1,
    the bin k drawn at the frequency (fs/2)·k/(N/2 − 1), so that bin 1 lies on the left
    edge and bin N/2 − 1 on the right edge of the logarithmic frequency axis.
*/
struct LinearCurves
{
    /** Points per magnitude or phase curve: N/2 − 1. */
    static int getNumSpectrumPoints (int blockSize) noexcept   { return blockSize / 2 - 1; }

    /** Frequency axis (Hz, logarithmic, (fs/2)/(N/2 − 1) … fs/2) with the magnitude axis in
        dB: −80 … 0 for noise, else −linearRange … +linearRange. */
    static PlotAxes magnitudeAxes (int blockSize, float sampleRate, bool noise, float linearRange) noexcept;

    /** Frequency axis with the phase axis in radians, −π … +π. */
    static PlotAxes phaseAxes (int blockSize, float sampleRate) noexcept;

    /** Time axis 0 … N/fs·1000 ms with the sample value axis −1 … +1. */
    static PlotAxes impulseAxes (int blockSize, float sampleRate) noexcept;

    /** Magnitude in dB of bins 1 … N/2 − 1: 20·log10(|X[k]|·d + 1e−15), d = 1/N for noise
        (the noise level relative to one full-scale sample), else 1 (an impulse of height 1
        through a unity path is 0 dB). Resizes `curve` to N/2 − 1 points. */
    static void computeMagnitude (const double* spectrum, int blockSize, float sampleRate,
                                  bool noise, float linearRange, Curve& curve);

    /** Phase of bins 1 … N/2 − 1 in radians (drawn as φ/π) after removing a delay of
        `latencySamples`, so that a delay the processor reports gives 0 everywhere and an
        unreported delay D gives −2πkD/N wrapped to −π … +π. A bin of exactly zero has phase 0.
        Resizes `curve` to N/2 − 1 points. */
    static void computePhase (const double* spectrum, int blockSize, int latencySamples, Curve& curve);

    /** The block itself against time: N points, point i at x = 2i/N − 1, y = sample i. */
    static void computeImpulseResponse (const double* samples, int blockSize, Curve& curve);
};

} // namespace analysis
