#pragma once

#include "measurements/Measurement.h"

/**
    The oscilloscope's waveshape mode: each channel's output against the sine it was given,
    shifted by the plug-in's latency (where the oscilloscope's offset starts out), with the
    sine's tone figures. Complete after a few blocks.
*/
class WaveshapeMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;

    /** The transfer curve of one channel in plot coordinates; `order` is scratch space. Takes
        the engine's signalLock and resultLock, one after the other. */
    static void computeCurve (AudioThread& engine, int channel, int offset, std::vector<int>& order, analysis::Curve& curve);
};
