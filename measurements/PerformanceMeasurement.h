#pragma once

#include "measurements/Measurement.h"

/**
    The performance view's analysis: the processing time of each buffer size, the minimum
    over three complete series (robust on a loaded machine). The time axis spans every
    path's times, so the caller gathers them with includeInSharedRange before extracting.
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
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;

    /** Series whose per-size minimum is reported. */
    static constexpr int series = 3;

private:
    juce::int64 lastSeriesCount = 0;
    int seriesSeen = 0;
    std::vector<double> minimum;
};
