#pragma once

#include "analysis/FractionalOctaveSmoothing.h"
#include "analysis/PlotAxes.h"

#include <vector>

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

    //==============================================================================
    /** Working memory of the smoothed curves; kept by the caller so that curves computed again
        and again allocate nothing. */
    struct Workspace
    {
        std::vector<double> values, smoothed, sums;
    };

    /** computeMagnitude with fractional-octave smoothing of the power |X[k]|² (bin k at
        k·fs/N). Smoothing none gives exactly computeMagnitude's curve. */
    static void computeSmoothedMagnitude (const double* spectrum, int blockSize, float sampleRate, bool noise,
                                          float linearRange, FractionalOctaveSmoothing::Width smoothing,
                                          Workspace& workspace, Curve& curve);

    /** Top of the group delay axis in ms before any data was seen; that axis runs from
        −top/10 to top. */
    static constexpr double groupDelayTopMs = 10.0;

    /** Frequency axis with the group delay axis in ms, `lowestMs` … `highestMs` (by default
        −1 … +10, the axis before any data was seen). */
    static PlotAxes groupDelayAxes (int blockSize, float sampleRate, double lowestMs = -0.1 * groupDelayTopMs,
                                    double highestMs = groupDelayTopMs) noexcept;

    /** Group delay curve of bins 1 … N/2 − 1 from delays in samples (GroupDelay, entry
        k − 1 for bin k), smoothed as asked (a plain mean over the defined bins), drawn in
        ms on the axis `lowestMs` … `highestMs`; a bin without a delay (NaN) is a hole in the
        curve. */
    static void computeGroupDelay (const std::vector<double>& delaySamples, int blockSize, float sampleRate,
                                   FractionalOctaveSmoothing::Width smoothing, Workspace& workspace, Curve& curve,
                                   double lowestMs = -0.1 * groupDelayTopMs, double highestMs = groupDelayTopMs);

    /** Intervals of the value grid the axes that follow the data are rounded to. */
    static constexpr int valueGridIntervals = 8;

    /** A linear axis that holds `lowest` … `highest` and 0, at least `minimumSpan` wide, with
        a tenth of the span to spare below and above, widened to `valueGridIntervals` equal
        steps of 1, 2, 2.5 or 5 times a power of ten that start on a multiple of the step (so
        every grid line has a round value). Non-finite or inverted limits give 0 … minimumSpan
        spread the same way. */
    static AxisMapping followingAxis (double lowest, double highest, double minimumSpan) noexcept;

    /** Top of the decay's level axis for a response whose loudest bin is `peakDb`: the next
        multiple of 10 dB at or above it (within 0.1 dB), plus 10 dB of room; 10 dB (a unity
        path's 0 dB 10 dB under the top) when the peak is not finite. */
    static double decayTopFor (double peakDb) noexcept;

    /** Frequency axis of the decay slices (2·fs/N … fs/2, logarithmic) with a level axis of
        80 dB: `topDb` − 80 … `topDb`. */
    static PlotAxes decayAxes (int blockSize, float sampleRate, double topDb) noexcept;

    /** One decay slice (SpectralDecay levels in dB, one per SpectralDecay::getFrequencies)
        on decayAxes. */
    static void computeDecaySlice (const std::vector<double>& levels, int blockSize, float sampleRate, double topDb, Curve& curve);
};

} // namespace analysis
