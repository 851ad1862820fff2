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
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
