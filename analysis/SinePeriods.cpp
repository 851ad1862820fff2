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

double SinePeriods::toFrequency (int periods, double sampleRate, int blockSize) noexcept
{
    return (double) periods * sampleRate / (double) blockSize;
}

int SinePeriods::defaultCount (double sampleRate, int blockSize) noexcept
{
    return (int) ((double) blockSize * 1000.0 / sampleRate);
}
