#pragma once

#include "measurements/Measurement.h"

/**
    The harmonic view's stepped sine: THD (of the path) or the fundamental's gain (per
    channel) at each frequency of the engine's table. Complete once every frequency has been
    measured since the start.
*/
class SteppedSweepMeasurement : public Measurement
{
public:
    SteppedSweepMeasurement (const MeasurementSettings& settings, bool gainOverFrequency);

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    double poll (AudioThread& engine) override;

    /** The curve of THD (channel < 0) or of one channel's gain, in plot coordinates. Takes
        the engine's resultLock. */
    static void computeCurve (AudioThread& engine, bool gainOverFrequency, int channel, analysis::Curve& curve);

    /** The curve of the path's aliasing (its worst channel) per step, in plot coordinates on
        the THD display's axes (HarmonicCurves::axes (rate, false), −200 … 0 dB), one point
        per frequency like computeCurve's THD. Steps without a figure (not measured yet, no
        alias above the floor, no tone, a block that held NaN or infinity) are holes: not a
        number. Takes the engine's resultLock. */
    static void computeAliasingCurve (AudioThread& engine, analysis::Curve& curve);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    const bool gain;
};
