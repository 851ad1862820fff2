#include "analysis/SinePeriods.h"

#include <algorithm>
#include <cmath>

int SinePeriods::clamp (int periods, int blockSize) noexcept
{
    const int highest = std::max (1, blockSize / 2 - 1);
    return std::min (std::max (periods, 1), highest);
}

int SinePeriods::forFrequency (double frequencyHz, double sampleRate, int blockSize) noexcept
{
    if (! (frequencyHz > 0.0) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return clamp (1, blockSize);

    // The allowance lets a bin's own frequency, rounded in its last bits on the way to Hz
    // and back, land on that bin rather than the one below. Clamped as a double first: an
    // enormous or infinite frequency must not overflow the conversion to int.
    const double periods = std::floor (frequencyHz * (double) blockSize / sampleRate + 1.0e-9);
    const double highest = (double) clamp (blockSize, blockSize);
    return clamp ((int) std::min (periods, highest), blockSize);
}

int SinePeriods::oddForFrequency (double frequencyHz, double sampleRate, int blockSize) noexcept
{
    const int highest = clamp (blockSize, blockSize);
    const int highestOdd = highest % 2 == 1 ? highest : highest - 1;

    if (! (frequencyHz > 0.0) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || highestOdd < 1)
        return 1;

    const double periods = std::min (frequencyHz * (double) blockSize / sampleRate, (double) highestOdd);
    const double odd = 2.0 * std::floor ((periods - 1.0) / 2.0 + 0.5) + 1.0;
    return (int) std::min (std::max (odd, 1.0), (double) highestOdd);
}

double SinePeriods::toFrequency (int periods, double sampleRate, int blockSize) noexcept
{
    return (double) periods * sampleRate / (double) blockSize;
}

int SinePeriods::defaultCount (double sampleRate, int blockSize) noexcept
{
    return (int) ((double) blockSize * 1000.0 / sampleRate);
}
