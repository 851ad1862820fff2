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

    /** Samples of the three bursts in the engine's ring (the points of each curve). Takes the
        engine's signalLock, under which the engine sizes and writes the ring. */
    static int getNumPoints (AudioThread& engine);

    /** The processed bursts of one channel in plot coordinates, from the end of the pre-roll
        shifted by `latency` samples; empty when the ring has no such channel. Takes the
        engine's signalLock. */
    static void computeCurve (AudioThread& engine, int channel, int latency, analysis::Curve& curve);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    int lastRingPos = 0;
    juce::int64 ringSamplesSeen = 0;
};
