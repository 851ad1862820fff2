/*
 * Sums the power of the ten bins on each side of the high tone's bin, spaced by the low tone's
 * count, and returns the root of that sum as a percentage of the carrier's amplitude. Counts whose
 * sidebands would leave bins 1 … N/2 − 1 are refused.
 */
#include "analysis/SmpteImd.h"

#include <cmath>

namespace analysis
{

std::optional<double> SmpteImd::compute (const double* firstSpectrum, const double* secondSpectrum,
                                         int blockSize, int lowPeriods, int highPeriods) noexcept
{
    const int half = blockSize / 2;

    if (lowPeriods <= 0 || highPeriods <= 0
         || highPeriods + numSidebands * lowPeriods >= half
         || highPeriods - numSidebands * lowPeriods <= 0)
        return std::nullopt;

    auto power = [&] (int bin)
    {
        // Re sits at bin and the stored imaginary part at half + bin; squaring drops its sign.
        auto binPower = [bin, half] (const double* s) { return s[bin] * s[bin] + s[half + bin] * s[half + bin]; };

        if (secondSpectrum == nullptr)
            return binPower (firstSpectrum);

        return 0.5 * (binPower (firstSpectrum) + binPower (secondSpectrum));
    };

    const double carrier = power (highPeriods);

    if (! (carrier > 0.0))
        return std::nullopt;

    double sidebands = 0.0;

    for (int j = 1; j <= numSidebands; ++j)
        sidebands += power (highPeriods + j * lowPeriods) + power (highPeriods - j * lowPeriods);

    return 100.0 * std::sqrt (sidebands) / std::sqrt (carrier);
}

} // namespace analysis
