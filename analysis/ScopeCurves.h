#pragma once

#include "analysis/PlotAxes.h"

#include <vector>

namespace analysis
{

/**
    Curves of the oscilloscope: the processed block against time, and the waveshape (output
    sample against the test-signal sample that produced it).
*/
struct ScopeCurves
{
    /** Time mode: 0 … N/fs·1000 ms across, sample value −1 … +1 up. */
    static PlotAxes timeAxes (int blockSize, float sampleRate) noexcept;

    /** Waveshape mode: input sample value −1 … +1 across, output sample value −1 … +1 up. */
    static PlotAxes waveshapeAxes() noexcept;

    /** N points, point i at x = 2i/N − 1 (time i/fs), y = output[i]. */
    static void computeTime (const double* output, int blockSize, Curve& curve);

    /** N points sorted by input value (ties keep their sample order): point i is
        (input[j], output[(j + offset) mod N]) for the i-th sorted index j, so a static
        nonlinearity draws as one curve from left to right once `offset` matches the
        processor's latency. The block holds whole sine periods, so the wrap is seamless.
        `order` is the caller's workspace for the sort (resized to N; no other allocation). */
    static void computeWaveshape (const double* input, const double* output, int blockSize, int offset,
                                  std::vector<int>& order, Curve& curve);
};

} // namespace analysis
