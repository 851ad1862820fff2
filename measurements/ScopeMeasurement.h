#pragma once

#include "measurements/Measurement.h"

/**
    The oscilloscope's time mode: one block of each channel's output for the sine, with the
    sine's tone figures. Complete after a few blocks.
*/
class ScopeMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;

    /** The time curve of one channel in plot coordinates. */
    static void computeCurve (AudioThread& engine, int channel, analysis::Curve& curve);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
