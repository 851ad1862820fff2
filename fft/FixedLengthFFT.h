#pragma once

#include "fft/FFTReal.h"

/**
    The three block-length transforms an engine needs (16384, 32768 and 65536 points),
    made once, in the constructor, so that switching the quality never plans again. Same
    layout and scaling as FFTReal. One transform at a time per instance.
*/
class FixedLengthFFT
{
public:
    FixedLengthFFT();

    /** Engine index 0, 1, 2 for log2 (blockSize) = 14, 15, 16; −1 for any other size. */
    static int engineIndexForBlockSize (int blockSize) noexcept;

    /** Length of the engine with this index. */
    static int lengthOfEngine (int engineIndex) noexcept { return 16384 << engineIndex; }

    /** Number of engines (valid indices are 0 … numEngines − 1). */
    static constexpr int numEngines = 3;

    /** Forward transform with the given engine (input and output hold its length). An index
        outside 0 … 2 (such as the −1 of an unsupported block size) transforms nothing and
        leaves the output untouched. */
    void transform (double* output, int engineIndex, const double* input);

private:
    FFTReal<double> engines[numEngines];

    FixedLengthFFT (const FixedLengthFFT&) = delete;
    FixedLengthFFT& operator= (const FixedLengthFFT&) = delete;
};
