#pragma once

#include "measurements/Measurement.h"

#include <optional>
#include <vector>

/**
    The performance view's analysis: the processing time of each buffer size, the minimum
    over three complete series (robust on a loaded machine). The time axis spans every
    path's times, so the caller gathers them with includeInSharedRange before extracting.

    With MeasurementSettings::blockSizes, extract() also times those buffer sizes (the ones
    hosts use) itself, on the caller's thread with the engine stopped, the minimum of three
    rounds; they go to the figures' `blockSizes` array and to a second curve, apart from
    the engine's series.
*/
class PerformanceMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;
    juce::int64 getProgressCount() const noexcept override     { return seriesSeen; }
    bool waitsForTrailingBlock() const noexcept override      { return false; }
    void includeInSharedRange (analysis::PerformanceRange& range) const override;

    /** Series whose per-size minimum is reported. */
    static constexpr int series = 3;

    /** The buffer size of the engine's measurement `index` (0 … 199): (index + 1) chunks of
        floor (blockSize / 200) samples. */
    static int getSeriesBufferSize (int blockSize, int index) noexcept;

    /** The least time (ms) of `repetitions` processBlock calls on each buffer size, a fresh
        buffer of random input each; empty for a size below 1 or above the block size the
        processor was prepared for. The processor must not be processing elsewhere. */
    static std::vector<std::optional<double>> timeBufferSizes (juce::AudioProcessor& processor, int preparedBlockSize,
                                                              const std::vector<int>& sizes, int repetitions);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    void addBlockSizes (const Path& path, MeasurementResult& result) const;

    juce::int64 lastSeriesCount = 0;
    int seriesSeen = 0;
    std::vector<double> minimum;
};
