/*
 * Reads power and dB figures from an unscaled real spectrum, with real parts in the first half and
 * imaginary parts from N/2 on. binPower is the single place that decodes that layout; every other
 * measure sums or compares its results. The dB ratios return NaN when there is no fundamental to
 * compare against.
 */
#include "analysis/SpectrumMeasures.h"

#include <cmath>
#include <limits>

namespace analysis
{

namespace
{
    constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();
}

double SpectrumMeasures::binPower (const double* spectrum, int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;

    // Bin 0 and bins at or past N/2 have only a real slot, so out-of-range bins clamp to DC or
    // Nyquist.
    if (bin <= 0)
        return spectrum[0] * spectrum[0];

    if (bin >= half)
        return spectrum[half] * spectrum[half];

    return spectrum[bin] * spectrum[bin] + spectrum[half + bin] * spectrum[half + bin];
}

double SpectrumMeasures::binMagnitude (const double* spectrum, int blockSize, int bin) noexcept
{
    return std::sqrt (binPower (spectrum, blockSize, bin));
}

double SpectrumMeasures::harmonicPower (const double* spectrum, int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;
    double harmonics = 0.0;

    if (bin < 1)
        return harmonics;

    // Example: N = 1024 and b = 100 sum bins 200, 300, 400 and 500; bin 600 lies past 512.
    for (int k = 2; k * bin < half; ++k)
        harmonics += binPower (spectrum, blockSize, k * bin);

    return harmonics;
}

double SpectrumMeasures::residualPower (const double* spectrum, int blockSize) noexcept
{
    const int half = blockSize / 2;
    // DC and Nyquist are added directly, since the loop below covers only bins 1 … N/2 − 1.
    double power = spectrum[0] * spectrum[0] + spectrum[half] * spectrum[half];

    for (int k = 1; k < half; ++k)
        power += binPower (spectrum, blockSize, k);

    return power;
}

bool SpectrumMeasures::hasFundamental (const double* spectrum, int blockSize, int bin) noexcept
{
    return bin >= 1 && bin < blockSize / 2 && binPower (spectrum, blockSize, bin) > 0.0;
}

bool SpectrumMeasures::hasHarmonicBelowNyquist (int blockSize, int bin) noexcept
{
    return bin >= 1 && 2 * bin < blockSize / 2;
}

double SpectrumMeasures::thdDb (const double* spectrum, int blockSize, int bin) noexcept
{
    if (! hasHarmonicBelowNyquist (blockSize, bin) || ! hasFundamental (spectrum, blockSize, bin))
        return notMeasured;

    // The tiny offset makes a spectrum with no harmonic power give a very low finite figure
    // instead of minus infinity. The fundamental term is positive by the check above.
    return 10.0 * std::log10 (harmonicPower (spectrum, blockSize, bin) + 1.0e-300)
         - 10.0 * std::log10 (binPower (spectrum, blockSize, bin));
}

double SpectrumMeasures::thdNDb (const double* outputSpectrum, const double* residualSpectrum,
                                 int blockSize, int bin) noexcept
{
    // Only the fundamental is checked here, not whether any harmonic lies below N/2.
    if (! hasFundamental (outputSpectrum, blockSize, bin))
        return notMeasured;

    return 10.0 * std::log10 (residualPower (residualSpectrum, blockSize) + 1.0e-300)
         - 10.0 * std::log10 (binPower (outputSpectrum, blockSize, bin));
}

double SpectrumMeasures::gainDb (const double* spectrum, int blockSize, int bin, double amplitude) noexcept
{
    // For an unscaled transform, a sine of amplitude A on bin b has |X[b]| = A·N/2, so 2|X|/N
    // recovers A and a unity path reads 0 dB. The offsets keep a zero magnitude or amplitude
    // finite.
    return 20.0 * std::log10 (2.0 * binMagnitude (spectrum, blockSize, bin) / blockSize + 1.0e-15)
         - 20.0 * std::log10 (amplitude + 1.0e-15);
}

} // namespace analysis
