#pragma once

#include "measurements/Measurement.h"

/**
    The Hammerstein view's analysis: the branch filters G(1) … G(K) of the model fitted to
    one whole capture of the exponential sweep. Complete once the engine has published a
    capture since the start.
*/
class HammersteinMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    juce::int64 capturesAtStart = 0;
};
