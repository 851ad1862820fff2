#pragma once

#include "measurements/Measurement.h"

#include <optional>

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

    /** The spectrum curve of one channel in plot coordinates, as the harmonic view draws it. */
    static void computeCurve (AudioThread& engine, int channel, analysis::Curve& curve);

    /** The engine's THD and THD+N of the whole path in dB, each empty when it is not a
        measurement: no tone came through (the engine then reports 0), or no harmonic lies
        below Nyquist (the engine reports not a number). */
    struct PathFigures
    {
        std::optional<double> thdDb, thdNDb;

        /** Whether the test tone came through on any channel. */
        bool toneCameThrough = false;
    };

    static PathFigures readPathFigures (AudioThread& engine, int numChannels);

    /** The tone figures every sine analysis reports: per channel THD, THD+N and gain, and
        the engine's THD and THD+N of the whole path. */
    static void addToneFigures (const Path& path, MeasurementResult& result);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
