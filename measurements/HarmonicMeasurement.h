#pragma once

#include "measurements/Measurement.h"

/**
    The harmonic view's sine analysis: the output spectrum of each channel, with THD, THD+N
    and the gain at the test frequency. Complete after a few blocks.
*/
class HarmonicMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;

    /** The spectrum curve of one channel in plot coordinates, as the harmonic view draws it. */
    static void computeCurve (AudioThread& engine, int channel, analysis::Curve& curve);

    /** The tone figures every sine analysis reports: per channel THD, THD+N and gain, and
        the engine's THD and THD+N of the whole path. */
    static void addToneFigures (const Path& path, MeasurementResult& result);
};
