#pragma once

/**
    The engine's running THD and THD+N of a test tone on bin b, from the spectra of one block
    (layout of analysis::SpectrumMeasures), over one channel or two: a stereo figure averages
    the two channels, as long as the right one carries what is measured.

    Pure functions of their inputs; nothing here allocates.
*/
struct StereoDistortion
{
    /** THD in dB: the power of the harmonics 2b, 3b, … below Nyquist against the
        fundamental. With a right spectrum whose harmonics have any power, fundamental
        magnitude and harmonic power are the means of both channels; otherwise the left
        channel's. 0 when no fundamental came through; not a number when 2b does not lie below
        N/2 (there is no harmonic to measure). The harmonic part's logarithm is taken in single
        precision. */
    static double thdDb (const double* left, const double* right, int blockSize, int bin) noexcept;

    /** THD+N in dB: the power of the notched residual (bins 0 … N/2 − 1, Nyquist counted with
        DC) against the fundamental of the output. With right spectra whose residual has any
        power, both are the means of both channels; otherwise the left channel's. 0 when no
        fundamental came through. The right spectra may be null (mono). */
    static double thdNDb (const double* residualLeft, const double* residualRight,
                          const double* outputLeft, const double* outputRight, int blockSize, int bin) noexcept;
};
