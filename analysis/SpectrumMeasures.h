#pragma once

namespace analysis
{

/**
    The measures taken on one block's spectrum, in the engine's transform layout (re X[k] at
    k, −im X[k] at N/2 + k, DC at 0 and Nyquist at N/2, unscaled). The engine's running
    figures and the measurements' per-channel figures both come from here.
*/
struct SpectrumMeasures
{
    /** |X[k]|²; bin 0 and bins at or past N/2 read the DC and Nyquist slots. */
    static double binPower (const double* spectrum, int blockSize, int bin) noexcept;

    /** |X[k]|. */
    static double binMagnitude (const double* spectrum, int blockSize, int bin) noexcept;

    /** Σ |X[k]|² of the harmonics 2b, 3b, … that lie below N/2. */
    static double harmonicPower (const double* spectrum, int blockSize, int bin) noexcept;

    /** Σ |X[k]|² over k = 0 … N/2 − 1, the Nyquist term counted with DC: the power of a
        notched residual. */
    static double residualPower (const double* spectrum, int blockSize) noexcept;

    /** True when the fundamental at bin b (1 ≤ b < N/2) came through at all. */
    static bool hasFundamental (const double* spectrum, int blockSize, int bin) noexcept;

    /** True when bin b has a harmonic below N/2 (1 ≤ b and 2b < N/2): only then is there a
        THD to measure. */
    static bool hasHarmonicBelowNyquist (int blockSize, int bin) noexcept;

    /** THD of one channel in dB: harmonic power against the fundamental's. Not a number
        (quiet NaN) when there is nothing to measure: no fundamental came through, or 2b
        does not lie below N/2. */
    static double thdDb (const double* spectrum, int blockSize, int bin) noexcept;

    /** THD+N of one channel in dB: power of the notched residual against the fundamental of
        the output; not a number when no fundamental came through or the bin lies outside
        1 … N/2 − 1. */
    static double thdNDb (const double* outputSpectrum, const double* residualSpectrum,
                          int blockSize, int bin) noexcept;

    /** Peak amplitude in dB of a sine on bin b against the given amplitude: 2|X[b]|/N over
        the amplitude (the transform is unscaled). */
    static double gainDb (const double* spectrum, int blockSize, int bin, double amplitude) noexcept;
};

} // namespace analysis
