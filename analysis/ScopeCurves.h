#pragma once

#include "analysis/PlotAxes.h"

#include <cstdint>
#include <vector>

namespace analysis
{

/**
    Curves of the oscilloscope: the processed block against time, and the waveshape (output
    sample against the test-signal sample that produced it).
*/
struct ScopeCurves
{
    /** Scratch space of the waveshape's sort, kept by the caller so that repeated curves of
        the same length allocate nothing. */
    struct Workspace
    {
        std::vector<std::uint64_t> keys, keysSwap;
        std::vector<int> order, orderSwap;

        /** The values `order` sorts: the same values again (the other channel of a stereo
            sine, the next block of a steady one) are not sorted again. */
        std::vector<double> sortedValues;
    };

    /** Time mode: 0 … N/fs·1000 ms across, sample value −1 … +1 up. */
    static PlotAxes timeAxes (int blockSize, float sampleRate) noexcept;

    /** Waveshape mode: input sample value −1 … +1 across, output sample value −1 … +1 up. */
    static PlotAxes waveshapeAxes() noexcept;

    /** N points, point i at x = 2i/N − 1 (time i/fs), y = output[i]. */
    static void computeTime (const double* output, int blockSize, Curve& curve);

    /** N points sorted by input value (ties keep their sample order): point i is
        (input[j], output[(j + offset) mod N]) for the i-th sorted index j, so a static
        nonlinearity draws as one curve from left to right once `offset` matches the
        processor's latency. The block holds whole sine periods, so the wrap is seamless. */
    static void computeWaveshape (const double* input, const double* output, int blockSize, int offset,
                                  Workspace& workspace, Curve& curve);

    /** As above, leaving the sorted indices in `order` (a workspace of its own is made). */
    static void computeWaveshape (const double* input, const double* output, int blockSize, int offset,
                                  std::vector<int>& order, Curve& curve);

    /** Fills `order` with 0 … N−1 sorted by values[index], ascending; equal values (−0 and +0
        included) keep their index order. A radix sort: its cost grows linearly with N, so a
        65536-sample block sorts well within a frame. Up to 65536 values, values closer than
        2^−36 of their size count as equal (far below the single precision the curves keep)
        and so keep their index order too. */
    static void sortIndicesByValue (const double* values, int numValues, Workspace& workspace);
};

} // namespace analysis
