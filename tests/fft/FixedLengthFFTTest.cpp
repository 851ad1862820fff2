/*
 * Checks FixedLengthFFT against FFTReal: which block sizes map to which engine, each engine's
 * output and scale, and that an invalid engine index writes nothing. The sine check expects the
 * real part of bin k at index k and its imaginary part at N/2 + k.
 */
#include "fft/FixedLengthFFT.h"
#include "tests/fft/FFTTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fft_test;

TEST (FixedLengthFFT, EngineIndexForBlockSize)
{
    struct Case { int blockSize, index; };

    for (auto c : { Case { 16384, 0 }, Case { 32768, 1 }, Case { 65536, 2 },
                    Case { 8192, -1 }, Case { 131072, -1 }, Case { 16383, -1 },
                    Case { 0, -1 }, Case { -16384, -1 } })
    {
        // Only 16384, 32768 and 65536 map to an engine. Their neighbours, zero and negative sizes
        // give −1, and lengthOfEngine reverses each valid mapping.
        EXPECT_EQ (FixedLengthFFT::engineIndexForBlockSize (c.blockSize), c.index) << c.blockSize;

        if (c.index >= 0)
            EXPECT_EQ (FixedLengthFFT::lengthOfEngine (c.index), c.blockSize);
    }
}

TEST (FixedLengthFFT, EachEngineAgreesWithFFTRealOfItsLength)
{
    FixedLengthFFT fixed;

    for (int index = 0; index < FixedLengthFFT::numEngines; ++index)
    {
        const long n = FixedLengthFFT::lengthOfEngine (index);
        SCOPED_TRACE ("N = " + std::to_string (n));

        const auto x = randomSignal (n, 3u + (unsigned) index);
        const auto inputCopy = x;
        std::vector<double> expected ((size_t) n), f ((size_t) n);

        FFTReal<double> (n).transform (expected.data(), x.data());
        fixed.transform (f.data(), index, x.data());

        EXPECT_LE (maxAbsDifference (f, expected), 1.0e-9);
        EXPECT_EQ (x, inputCopy);

        // An exact bin also fixes the absolute scale and sign of each engine.
        std::vector<double> sine ((size_t) n);
        // Taking (371·i) mod n keeps the sine's argument below 2π, so all its energy falls exactly
        // on bin 371. Its real part must be 0 and its imaginary part +n/2, for example 8192 for n
        // = 16384.
        for (long i = 0; i < n; ++i)
            sine[(size_t) i] = std::sin (twoPi * (double) ((371 * i) % n) / (double) n);

        fixed.transform (f.data(), index, sine.data());
        EXPECT_NEAR (f[(size_t) (n / 2 + 371)], (double) n / 2, 1.0e-7);
        EXPECT_NEAR (f[371], 0.0, 1.0e-7);
    }
}

TEST (FixedLengthFFT, InvalidEngineIndexLeavesOutputUntouched)
{
    FixedLengthFFT fixed;
    std::vector<double> x (16384, 1.0), f (16384, 7.0);

    for (int index : { -1, 3, 100 })
    {
        fixed.transform (f.data(), index, x.data());
        EXPECT_EQ (f, std::vector<double> (16384, 7.0)) << index;
    }
}
