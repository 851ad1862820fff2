#include "ChannelFigures.h"

#include <cmath>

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

    if (bin <= 0 || 2 * bin >= half)
        return 0.0;

    double harmonics = 0.0;

    for (int k = 2; k * bin < half; ++k)
        harmonics += binPower (spectrum, blockSize, k * bin);

    const double fundamental = binPower (spectrum, blockSize, bin);

    if (fundamental <= 0.0)
        return 0.0;

    return 10.0 * std::log10 (harmonics + 1.0e-300) - 10.0 * std::log10 (fundamental);
}

double ChannelFigures::computeThdNDb (const double* outputSpectrum, const double* residualSpectrum,
                                      int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;
    double residual = residualSpectrum[0] * residualSpectrum[0] + residualSpectrum[half] * residualSpectrum[half];

    for (int k = 1; k < half; ++k)
        residual += binPower (residualSpectrum, blockSize, k);

    const double fundamental = binPower (outputSpectrum, blockSize, bin);

    if (fundamental <= 0.0)
        return 0.0;

    return 10.0 * std::log10 (residual + 1.0e-300) - 10.0 * std::log10 (fundamental);
}
