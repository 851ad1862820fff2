/*
 * Computes group delay per bin by transforming the block weighted by its sample index and dividing
 * that spectrum's cross product with the block's own spectrum by the block spectrum's power.
 * compute() fills the member weighting buffer, transforms it with the object's FFT of blockSize,
 * then hands both spectra to the static fromSpectra, which callers holding both spectra can use
 * directly.
 */
#include "analysis/GroupDelay.h"

#include <cmath>
#include <limits>

namespace analysis
{

GroupDelay::GroupDelay (int size)
    : blockSize (size), fft (std::make_unique<FFTReal<double>> (size)),
      weighted ((size_t) size), weightedSpectrum ((size_t) size) {}

void GroupDelay::compute (const double* samples, const double* spectrum, double removedSamples, std::vector<double>& delays)
{
    for (int n = 0; n < blockSize; ++n)
        weighted[(size_t) n] = (double) n * samples[n];

    fft->transform (weightedSpectrum.data(), weighted.data());
    fromSpectra (spectrum, weightedSpectrum.data(), blockSize, removedSamples, delays);
}

void GroupDelay::fromSpectra (const double* x, const double* w, int n, double removedSamples, std::vector<double>& delays)
{
    const int half = n / 2;
    delays.resize ((size_t) (half - 1));

    double strongest = 0.0;

    for (int k = 1; k < half; ++k)
        strongest = std::fmax (strongest, x[k] * x[k] + x[half + k] * x[half + k]);

    // At −80 dB the floor is strongest · 1e−8 in power; bins 0 and N/2 take no part in the maximum
    // or the output.
    const double floor = strongest * std::pow (10.0, 0.1 * undefinedBelowDb);

    for (int k = 1; k < half; ++k)
    {
        // Both spectra keep −im at N/2 + k: the product of the two signs cancels.
        const double power = x[k] * x[k] + x[half + k] * x[half + k];
        const double cross = w[k] * x[k] + w[half + k] * x[half + k];

        // Re{W/X} = Re{W · conj X} / |X|²; power > 0 still rejects zero bins when strongest, and
        // so the floor, is 0.
        delays[(size_t) (k - 1)] = (power > 0.0 && power >= floor) ? cross / power - removedSamples
                                                                    : std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace analysis
