#include "measurements/PerformanceMeasurement.h"
#include "analysis/PerformanceRange.h"
#include "engine/AudioThread.h"

#include <limits>

int PerformanceMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::performance; }
int PerformanceMeasurement::getSignalType() const noexcept     { return SignalType::impulse; }

void PerformanceMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    lastSeriesCount = engine.performanceSeriesCompleted.load();
    seriesSeen = 0;
    minimum.assign (analysis::PerformanceRange::numTimes, std::numeric_limits<double>::max());
}

double PerformanceMeasurement::poll (AudioThread& engine)
{
    const juce::ScopedLock sl (engine.resultLock);

    if (const auto count = engine.performanceSeriesCompleted.load(); count != lastSeriesCount)
    {
        lastSeriesCount = count;

        for (int i = 0; i < analysis::PerformanceRange::numTimes; ++i)
            minimum[(size_t) i] = juce::jmin (minimum[(size_t) i], engine.performanceTimes[i]);

        ++seriesSeen;
    }

    return juce::jmin (1.0, seriesSeen / (double) series);
}

void PerformanceMeasurement::includeInSharedRange (analysis::PerformanceRange& range) const
{
    if (! minimum.empty())
        range.include (minimum.data(), analysis::PerformanceRange::numTimes);
}

MeasurementResult PerformanceMeasurement::extract (const Path& path, const analysis::PerformanceRange& sharedRange)
{
    MeasurementResult result;
    const int blockSize = path.engine.blockSize;
    const int chunk = blockSize / analysis::PerformanceRange::numTimes;
    juce::Array<juce::var> points;

    for (int i = 0; i < analysis::PerformanceRange::numTimes; ++i)
    {
        auto* point = new juce::DynamicObject();
        point->setProperty ("bufferSize", (i + 1) * chunk);
        point->setProperty ("milliseconds", number (minimum[(size_t) i]));
        points.add (juce::var (point));
    }

    result.figures->setProperty ("performance", points);

    analysis::Curve curve;
    sharedRange.computeCurve (minimum.data(), curve);
    convertToAxis (curve, sharedRange.axes (blockSize));
    result.curves.push_back (std::move (curve));
    return result;
}
