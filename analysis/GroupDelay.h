#pragma once

#include "fft/FFTReal.h"

#include <memory>
#include <vector>

namespace analysis
{

/**
    Group delay −dφ/dω of an impulse response, from the spectra of h[n] and n·h[n]:

        τ(ω) = Re{ FFT(n·h)(ω) / FFT(h)(ω) }   samples,

    which follows from dH/dω = −j·FFT(n·h); no phase is unwrapped or differenced. The
    response is one block of N samples taken as one period (n = 0 … N − 1), as the engine's
    steady-state blocks are.

    A bin whose magnitude lies more than `undefinedBelowDb` under the block's strongest bin
    (or is exactly zero) has no group delay worth a number: it is NaN there, never a value
    made up from rounding noise.
*/
class GroupDelay
{
public:
    /** Bins weaker than this, in dB re the strongest bin, are undefined (NaN). */
    static constexpr double undefinedBelowDb = -80.0;

    explicit GroupDelay (int blockSize);

    /** Group delay in samples of bins 1 … N/2 − 1 (entry k − 1 for bin k), less
        `removedSamples` (a latency taken out). `samples` is the block, `spectrum` its
        transform in FFTReal's layout. Resizes `delays` to N/2 − 1. Allocates nothing after
        the first call of a block size. */
    void compute (const double* samples, const double* spectrum, double removedSamples, std::vector<double>& delays);

    /** The same from both spectra in FFTReal's layout: X = FFT(h), W = FFT(n·h). */
    static void fromSpectra (const double* spectrum, const double* weightedSpectrum, int blockSize,
                             double removedSamples, std::vector<double>& delays);

    int getBlockSize() const noexcept   { return blockSize; }

private:
    int blockSize;
    std::unique_ptr<FFTReal<double>> fft;
    std::vector<double> weighted, weightedSpectrum;
};

} // namespace analysis
