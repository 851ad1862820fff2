#pragma once

#include "measurements/Measurement.h"

/**
    The dynamics view's stepped level: each channel's output level at every input level of
    the ramp. Complete once the ramp has passed its top level since the start.
*/
class DynamicsRampMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    double poll (AudioThread& engine) override;

    /** The ramp curve of one channel (output level against input level) in plot
        coordinates, one point per level step. Takes the engine's resultLock, under which
        the engine writes the levels. */
    static void computeCurve (AudioThread& engine, int channel, analysis::Curve& curve);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
