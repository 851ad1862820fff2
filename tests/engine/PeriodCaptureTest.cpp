// Captures of whole sweep periods from the processed output, against a simulated generator
// and a processor that delays by its reported latency.

#include <gtest/gtest.h>

#include "engine/PeriodCapture.h"

#include <vector>

namespace
{
    struct Case { int period, blockSize, latency, blocks; };

    /** What write() must publish, counted from the stream: the output's first sample lands at
        position (−latency) mod period; every period completed after that position wraps to 0
        is one unbroken capture, the one completed first only when it started at 0. */
    int expectedPublications (const Case& c)
    {
        const long long start = (c.period - c.latency % c.period) % c.period;
        const long long completed = (start + (long long) c.blocks * c.blockSize) / c.period;
        return (int) (completed > 0 && start != 0 ? completed - 1 : completed);
    }
}

TEST (PeriodCapture, PublishesEachWholePeriodAlignedToTheGeneratorDespiteTheLatency)
{
    const Case cases[] {
        { 22050, 16384, 0, 5 },         // no latency: every period is whole from the start
        { 22050, 16384, 300, 5 },       // the first capture starts mid-period and is dropped
        { 1000, 4096, 300, 3 },         // several periods per block
        { 4096, 4096, 4095, 4 },        // period = block, latency one short of it
        { 262143, 65536, 1, 9 },        // the long sweep's odd period
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "period " << c.period << ", block " << c.blockSize
                                         << ", latency " << c.latency);

        PeriodCapture<3> capture;
        capture.allocate (c.period);
        capture.restart();

        // The played sample n is the generator at position n mod period; the processor
        // returns it latency samples later (−1 before the first played sample). A capture
        // aligned to the generator therefore holds its own position at every position.
        std::vector<double> left ((size_t) c.blockSize), right ((size_t) c.blockSize);
        int published = 0, misaligned = 0, publishedWhileWritten = 0;
        const double* lastPublished = nullptr;

        for (int b = 0; b < c.blocks; ++b)
        {
            for (int i = 0; i < c.blockSize; ++i)
            {
                const long long played = (long long) b * c.blockSize + i - c.latency;
                left[(size_t) i] = played < 0 ? -1.0 : (double) (played % c.period);
                right[(size_t) i] = -left[(size_t) i];
            }

            const int generatorPosition = (int) (((long long) (b + 1) * c.blockSize) % c.period);

            const int count = capture.write (left.data(), right.data(), c.blockSize, generatorPosition, c.latency, true,
                                             [&] (double* l, double* r)
            {
                for (int p = 0; p < c.period; ++p)
                    misaligned += (l[p] == p && r[p] == -p) ? 0 : 1;

                lastPublished = l;
            });

            published += count;

            if (lastPublished != nullptr)
                publishedWhileWritten += lastPublished == capture.left[capture.writeIndex].data() ? 1 : 0;
        }

        EXPECT_EQ (published, expectedPublications (c));
        EXPECT_EQ (misaligned, 0);
        EXPECT_EQ (publishedWhileWritten, 0);
    }
}

TEST (PeriodCapture, StartPositionIsWhereTheBlocksFirstOutputSampleWasPlayed)
{
    struct Position { int generator, blockSize, latency, period, expected; };

    // (generator − block − latency) mod period, never negative, however many periods the
    // block and the latency span.
    const Position cases[] {
        { 16384, 16384, 0, 22050, 0 },
        { 10000, 16384, 0, 22050, 15666 },
        { 10000, 16384, 300, 22050, 15366 },
        { 0, 65536, 0, 1000, 464 },
        { 5, 4096, 100000, 1000, 909 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PeriodCapture<2>::startPosition (c.generator, c.blockSize, c.latency, c.period), c.expected)
            << c.generator << " " << c.blockSize << " " << c.latency << " " << c.period;
}
