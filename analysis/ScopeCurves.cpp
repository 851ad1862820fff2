#include "analysis/ScopeCurves.h"

#include <cstring>

namespace analysis
{

PlotAxes ScopeCurves::timeAxes (int blockSize, float sampleRate) noexcept
{
    return { AxisMapping::linear (0.0, (double) blockSize / sampleRate * 1000.0), AxisMapping() };
}

PlotAxes ScopeCurves::waveshapeAxes() noexcept
{
    return { AxisMapping(), AxisMapping() };
}

void ScopeCurves::computeTime (const double* output, int blockSize, Curve& curve)
{
    curve.resize ((size_t) blockSize);

    for (int i = 0; i < blockSize; ++i)
        curve[(size_t) i] = { (float) (2.0 * i / blockSize - 1.0), (float) output[i] };
}

namespace
{
    /** A key whose unsigned order is the order of the doubles: negative numbers have all
        bits flipped, the others only the sign bit. */
    std::uint64_t orderedKey (double value) noexcept
    {
        if (value == 0.0)
            value = 0.0;    // −0 sorts with +0

        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return (bits & 0x8000000000000000ull) != 0 ? ~bits : (bits | 0x8000000000000000ull);
    }
}

void ScopeCurves::sortIndicesByValue (const double* values, int numValues, Workspace& w)
{
    const auto n = (size_t) numValues;

    if (w.order.size() == n && w.sortedValues.size() == n && n > 0
         && std::memcmp (w.sortedValues.data(), values, n * sizeof (double)) == 0)
        return;

    w.sortedValues.assign (values, values + n);

    if (n <= 65536)
    {
        // One 64-bit word per value: the top 48 bits of its ordered key, then its index. Equal
        // keys then order by index, and one array moves per pass instead of two.
        w.keys.resize (n);
        w.keysSwap.resize (n);
        w.order.resize (n);

        // Four passes of 12 bits cover the 48 key bits; their counts fit the cache together.
        constexpr int passes = 4, bits = 12, bins = 1 << bits;
        thread_local std::uint32_t counts[passes][bins];
        std::memset (counts, 0, sizeof (counts));

        for (size_t i = 0; i < n; ++i)
        {
            const auto key = (orderedKey (values[i]) & ~std::uint64_t (0xffff)) | (std::uint64_t) i;
            w.keys[i] = key;

            for (int p = 0; p < passes; ++p)
                ++counts[p][(key >> (16 + bits * p)) & (bins - 1)];
        }

        for (int p = 0; p < passes; ++p)
        {
            const int shift = 16 + bits * p;
            std::uint32_t sum = 0;
            bool allSame = false;

            for (int b = 0; b < bins; ++b)
            {
                allSame = allSame || counts[p][b] == n;
                const auto c = counts[p][b];
                counts[p][b] = sum;
                sum += c;
            }

            if (allSame)
                continue;

            for (size_t i = 0; i < n; ++i)
            {
                const auto key = w.keys[i];
                w.keysSwap[counts[p][(key >> shift) & (bins - 1)]++] = key;
            }

            w.keys.swap (w.keysSwap);
        }

        for (size_t i = 0; i < n; ++i)
            w.order[i] = (int) (w.keys[i] & 0xffff);

        return;
    }

    w.keys.resize (n);
    w.keysSwap.resize (n);
    w.order.resize (n);
    w.orderSwap.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        w.keys[i] = orderedKey (values[i]);
        w.order[i] = (int) i;
    }

    // Least significant byte first; each pass is stable, so equal keys keep their index order.
    for (int shift = 0; shift < 64; shift += 8)
    {
        size_t counts[257] = {};

        for (size_t i = 0; i < n; ++i)
            ++counts[((w.keys[i] >> shift) & 0xff) + 1];

        // A byte all keys share moves nothing: skip the pass.
        bool allSame = false;

        for (int b = 1; b <= 256; ++b)
            if (counts[b] == n)
                allSame = true;

        if (allSame)
            continue;

        for (int b = 1; b <= 256; ++b)
            counts[b] += counts[b - 1];

        for (size_t i = 0; i < n; ++i)
        {
            const auto target = counts[(w.keys[i] >> shift) & 0xff]++;
            w.keysSwap[target] = w.keys[i];
            w.orderSwap[target] = w.order[i];
        }

        w.keys.swap (w.keysSwap);
        w.order.swap (w.orderSwap);
    }
}

void ScopeCurves::computeWaveshape (const double* input, const double* output, int blockSize, int offset,
                                    Workspace& workspace, Curve& curve)
{
    if (blockSize <= 0)
    {
        curve.clear();
        return;
    }

    sortIndicesByValue (input, blockSize, workspace);
    curve.resize ((size_t) blockSize);

    const int shift = ((offset % blockSize) + blockSize) % blockSize;

    for (int i = 0; i < blockSize; ++i)
    {
        const int j = workspace.order[(size_t) i];
        int k = j + shift;

        if (k >= blockSize)
            k -= blockSize;

        curve[(size_t) i] = { (float) input[j], (float) output[k] };
    }
}

void ScopeCurves::computeWaveshape (const double* input, const double* output, int blockSize, int offset,
                                    std::vector<int>& order, Curve& curve)
{
    Workspace workspace;
    workspace.order.swap (order);
    computeWaveshape (input, output, blockSize, offset, workspace, curve);
    order.swap (workspace.order);
}

} // namespace analysis
