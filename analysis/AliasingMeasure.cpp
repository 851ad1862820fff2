/*
 * Measures the harmonics of a coherent tone at the bins they fold to: prepare() sizes the per-bin
 * scratch buffers, and measure() reuses them and one Result, sets a floor from the median bin
 * power, and sorts the orders above it into harmonics below Nyquist or aliases.
 */
#include "analysis/AliasingMeasure.h"
#include "analysis/SpectrumMeasures.h"

#include <algorithm>
#include <cmath>

namespace analysis
{

void AliasingMeasure::prepare (int maxBlockSize)
{
    // Bins 0 … N/2 need half + 1 entries.
    const auto half = (size_t) std::max (1, maxBlockSize / 2);
    powers.assign (half + 1, 0.0);
    taken.assign (half + 1, 0);
    result.aliases.reserve ((size_t) maxOrder);
}

int AliasingMeasure::foldedBin (long long k, int blockSize) noexcept
{
    const long long n = blockSize;
    // Brings k into 0 … N − 1, negatives included, then mirrors the upper half: with N = 64, k =
    // 45 lands on 19 and k = 64 on 0.
    long long folded = ((k % n) + n) % n;
    return (int) (folded > n / 2 ? n - folded : folded);
}

const AliasingMeasure::Result& AliasingMeasure::measure (const double* spectrum, int blockSize, int bin, double sampleRate) noexcept
{
    const int half = blockSize / 2;
    result.toneCameThrough = false;
    result.aliasingDb.reset();
    result.thdDb.reset();
    result.noiseFloorDb = 0.0;
    result.aliases.clear();
    result.numAliases = 0;

    // A block larger than the one prepared for, or a bin at DC or Nyquist, returns the cleared
    // result.
    if (bin < 1 || bin >= half || (size_t) half + 1 > powers.size())
        return result;

    const double fundamental = SpectrumMeasures::binPower (spectrum, blockSize, bin);

    if (! (fundamental > 0.0))
        return result;

    result.toneCameThrough = true;

    // The floor: the median power of the bins between DC and Nyquist.
    const auto numBins = (size_t) (half - 1);

    for (int k = 1; k < half; ++k)
        powers[(size_t) k - 1] = SpectrumMeasures::binPower (spectrum, blockSize, k);

    const auto middle = powers.begin() + (std::ptrdiff_t) (numBins / 2);
    std::nth_element (powers.begin(), middle, powers.begin() + (std::ptrdiff_t) numBins);
    // The floor never drops below the fundamental's power times 10^−16 (−160 dB), and the
    // threshold is ten times the floor.
    const double floor = std::max (*middle, fundamental * std::pow (10.0, resolutionFloorDb / 10.0));
    const double threshold = floor * std::pow (10.0, marginDb / 10.0);
    const double toDb = 10.0 * std::log10 (fundamental);
    result.noiseFloorDb = 10.0 * std::log10 (floor + 1.0e-300) - toDb;

    std::fill (taken.begin(), taken.begin() + half + 1, (unsigned char) 0);
    taken[(size_t) bin] = 1;

    const double binHz = sampleRate / blockSize;
    double harmonicPower = 0.0, aliasPower = 0.0;
    bool anyHarmonic = false, anyAlias = false;

    for (int order = 2; order <= maxOrder; ++order)
    {
        const long long source = (long long) order * bin;
        const int landing = foldedBin (source, blockSize);

        if (taken[(size_t) landing] != 0)
            continue;

        // Marked even when too weak to count, so a higher order landing here is skipped too.
        taken[(size_t) landing] = 1;
        const double power = SpectrumMeasures::binPower (spectrum, blockSize, landing);

        if (! (power >= threshold && power > 0.0))
            continue;

        // With bin 5 and N = 64, order 6 stays on bin 30 as a harmonic, while order 7 (bin 35)
        // folds to 29 as an alias.
        if (source < half)
        {
            harmonicPower += power;
            anyHarmonic = true;
            continue;
        }

        aliasPower += power;
        anyAlias = true;
        ++result.numAliases;
        result.aliases.push_back ({ order, landing, (double) source * binHz, landing * binHz,
                                    10.0 * std::log10 (power) - toDb });
    }

    if (anyHarmonic)
        result.thdDb = 10.0 * std::log10 (harmonicPower) - toDb;

    if (anyAlias)
        result.aliasingDb = 10.0 * std::log10 (aliasPower) - toDb;

    // Sorting before truncating keeps the strongest, and numAliases still holds the full count.
    std::sort (result.aliases.begin(), result.aliases.end(),
               [] (const Alias& a, const Alias& b) { return a.levelDb > b.levelDb; });

    if (result.aliases.size() > (size_t) maxListed)
        result.aliases.resize ((size_t) maxListed);

    return result;
}

} // namespace analysis
