#pragma once

#include "engine/ProcessingPath.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <chrono>
#include <type_traits>

/**
    The performance measurement: the processing time of one processBlock call on buffers that
    grow by one chunk (blockSize / 200 samples, rounded down) per measurement, up to 200
    measurements (16200, 32600 or 65400 samples at the three block sizes), and the times of
    the last series.

    Plain state without a thread or a lock: the engine stores the times under its result
    lock as they come. Each measurement allocates its buffer, outside the timed interval.
*/
class PerformanceSeries
{
public:
    /** Measurements in one series. */
    static constexpr int numMeasurements = 200;

    explicit PerformanceSeries (int blockSize) noexcept;

    /** Samples added per measurement: floor (blockSize / 200). */
    int getChunkSize() const noexcept       { return chunk; }

    /** Milliseconds between two readings of the series' clock (a steady nanosecond clock),
        never 0: a call shorter than one tick still took time, and the performance view draws
        on a logarithmic axis. */
    static double elapsedMilliseconds (std::chrono::steady_clock::time_point start,
                                       std::chrono::steady_clock::time_point end) noexcept;

    /** Runs one series through the path, in the processor's precision, and returns the
        most allocations the processor made in any one call. For i = 0, 1, …: a fresh buffer
        of numChannels × (i + 1) · chunk samples is made, its first `filled` channels uniform
        random in [0, 1) and the others zero; one processBlock call on it is timed alone, and
        store (i, milliseconds) receives the time once the clock has stopped. The series ends
        after the measurement whose next would reach blockSize samples (or the 200th), or
        before a measurement once shouldStop() is true. */
    template <typename Store, typename ShouldStop>
    long run (ProcessingPath& path, int numChannels, int filled, Store&& store, ShouldStop&& shouldStop) const
    {
        long mostAllocations = 0;
        const auto process = [&path, &mostAllocations] (auto& buffer)
        {
            mostAllocations = juce::jmax (mostAllocations, path.processCounted (buffer));
        };

        if (path.isDoublePrecision())
            runInPrecision<double> (numChannels, filled, process, store, shouldStop);
        else
            runInPrecision<float> (numChannels, filled, process, store, shouldStop);

        return mostAllocations;
    }

    //==============================================================================
    /** Processing time (ms) of buffers of 1 … 200 chunks. */
    double times[numMeasurements] {};

    /** Series measured to their last buffer size. */
    std::atomic<juce::int64> seriesCompleted { 0 };

private:
    template <typename Sample, typename Process, typename Store, typename ShouldStop>
    void runInPrecision (int numChannels, int filled, Process&& process, Store&& store, ShouldStop&& shouldStop) const
    {
        juce::Random random;
        random.setSeedRandomly();

        for (int i = 0; i < numMeasurements && ! shouldStop(); ++i)
        {
            const int length = (i + 1) * chunk;
            double milliseconds = 0.0;

            {
                juce::AudioBuffer<Sample> buffer (numChannels, length);
                buffer.clear();

                for (int ch = 0; ch < filled; ++ch)
                    for (int n = 0; n < length; ++n)
                        buffer.setSample (ch, n, randomSample<Sample> (random));

                const auto start = std::chrono::steady_clock::now();
                process (buffer);
                const auto end = std::chrono::steady_clock::now();
                milliseconds = elapsedMilliseconds (start, end);
            }

            store (i, milliseconds);

            if ((i + 2) * chunk >= blockSize)
                break;
        }
    }

    template <typename Sample>
    static Sample randomSample (juce::Random& random) noexcept
    {
        if constexpr (std::is_same_v<Sample, double>)
            return random.nextDouble();
        else
            return random.nextFloat();
    }

    const int blockSize;
    const int chunk;

    JUCE_DECLARE_NON_COPYABLE (PerformanceSeries)
};
