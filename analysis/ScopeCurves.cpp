#include "analysis/ScopeCurves.h"

#include <algorithm>
#include <numeric>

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

void ScopeCurves::computeWaveshape (const double* input, const double* output, int blockSize, int offset,
                                    std::vector<int>& order, Curve& curve)
{
    order.resize ((size_t) blockSize);
    curve.resize ((size_t) blockSize);
    std::iota (order.begin(), order.end(), 0);

    // Ordering ties by index gives the stable order without std::stable_sort's buffer.
    std::sort (order.begin(), order.end(), [input] (int a, int b)
    {
        return input[a] < input[b] || (input[a] == input[b] && a < b);
    });

    const int shift = ((offset % blockSize) + blockSize) % blockSize;

    for (int i = 0; i < blockSize; ++i)
    {
        const int j = order[(size_t) i];
        int k = j + shift;

        if (k >= blockSize)
            k -= blockSize;

        curve[(size_t) i] = { (float) input[j], (float) output[k] };
    }
}

} // namespace analysis
