#pragma once

/**
    THD and THD+N of one channel, from spectra in the engine's transform layout (re X[k] at
    k, −im X[k] at N/2 + k, unscaled). The engine's own measures average the two channels of
    a stereo processor; these keep them apart, with the same definitions.
*/
struct ChannelFigures
{
    /** Power of the harmonics 2b, 3b, … below N/2 against the fundamental at bin b, in dB.
        Not a number (quiet NaN) when there is nothing to measure: no fundamental came
        through, or 2b does not lie below N/2. */
    static double computeThdDb (const double* spectrum, int blockSize, int bin) noexcept;

    /** Power of the notched residual (bins 0 … N/2 − 1, Nyquist counted with DC) against the
        fundamental of the output, in dB; not a number when no fundamental came through or
        the bin lies outside 1 … N/2 − 1. */
    static double computeThdNDb (const double* outputSpectrum, const double* residualSpectrum,
                                 int blockSize, int bin) noexcept;

    /** True when the fundamental at bin b (1 ≤ b < N/2) came through at all. */
    static bool hasFundamental (const double* spectrum, int blockSize, int bin) noexcept;

    /** |X[k]|² in the transform layout. */
    static double binPower (const double* spectrum, int blockSize, int bin) noexcept;
};
