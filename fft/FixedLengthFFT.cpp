/*
 * Holds one FFTReal engine per supported block length, all planned in the constructor, and maps a
 * block size to its engine index.
 */
#include "fft/FixedLengthFFT.h"

FixedLengthFFT::FixedLengthFFT()
    : engines { FFTReal<double> (lengthOfEngine (0)),
                FFTReal<double> (lengthOfEngine (1)),
                FFTReal<double> (lengthOfEngine (2)) }
{
}

int FixedLengthFFT::engineIndexForBlockSize (int blockSize) noexcept
{
    // Exact match only: 20000 or 16383 gives −1, not the nearest engine.
    for (int i = 0; i < numEngines; ++i)
        if (blockSize == lengthOfEngine (i))
            return i;

    return -1;
}

void FixedLengthFFT::transform (double* output, int engineIndex, const double* input)
{
    if (engineIndex < 0 || engineIndex >= numEngines)
        return;

    engines[engineIndex].transform (output, input);
}
