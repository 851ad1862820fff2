#pragma once

#include "measurements/Measurement.h"

/**
    The dynamics view's attack/release bursts: each channel's output over one whole burst
    cycle, and the settled peak of each burst. Complete once the engine has written a whole
    cycle into its ring since the start, plus the plug-in's latency and one block in hand.
*/
class AttackReleaseMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    int lastRingPos = 0;
    juce::int64 ringSamplesSeen = 0;
};
