#pragma once

#include "measurements/Measurement.h"

/**
    The harmonic view's SMPTE two-tone analysis: each channel's spectrum and the
    intermodulation distortion of the path. Complete after a few blocks.
*/
class ImdMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
