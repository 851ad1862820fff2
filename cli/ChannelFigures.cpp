/*
 * Computes one channel's THD and THD+N from a spectrum in the layout described in the header,
 * where binPower reads the real part at k and the other part at N/2 + k, with DC and Nyquist real
 * only. THD sums the harmonic bins and THD+N sums the whole residual, each in dB against the
 * fundamental's power.
 */
#include "ChannelFigures.h"

#include <cmath>
#include <limits>

namespace
{
    // NaN marks a figure that could not be measured, so callers tell it from any dB value.
    constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();
}

bool ChannelFigures::hasFundamental (const double* spectrum, int blockSize, int bin) noexcept
{
    return bin >= 1 && bin < blockSize / 2 && binPower (spectrum, blockSize, bin) > 0.0;
}

double ChannelFigures::binPower (const double* spectrum, int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;

    if (bin <= 0)
        return spectrum[0] * spectrum[0];

    if (bin >= half)
        return spectrum[half] * spectrum[half];

    return spectrum[bin] * spectrum[bin] + spectrum[half + bin] * spectrum[half + bin];
}

double ChannelFigures::computeThdDb (const double* spectrum, int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;

    if (bin <= 0 || 2 * bin >= half || ! hasFundamental (spectrum, blockSize, bin))
        return notMeasured;

    double harmonics = 0.0;

    for (int k = 2; k * bin < half; ++k)
        harmonics += binPower (spectrum, blockSize, k * bin);

    // The tiny offset keeps log10 finite when the harmonics hold no power; e.g. harmonics of 1e-4
    // against a fundamental of 1 give −40 dB.
    return 10.0 * std::log10 (harmonics + 1.0e-300) - 10.0 * std::log10 (binPower (spectrum, blockSize, bin));
}

double ChannelFigures::computeThdNDb (const double* outputSpectrum, const double* residualSpectrum,
                                      int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;

    if (! hasFundamental (outputSpectrum, blockSize, bin))
        return notMeasured;

    // DC and Nyquist are counted first because the loop below covers only bins 1 to N/2 − 1.
    double residual = residualSpectrum[0] * residualSpectrum[0] + residualSpectrum[half] * residualSpectrum[half];

    for (int k = 1; k < half; ++k)
        residual += binPower (residualSpectrum, blockSize, k);

    return 10.0 * std::log10 (residual + 1.0e-300) - 10.0 * std::log10 (binPower (outputSpectrum, blockSize, bin));
}
