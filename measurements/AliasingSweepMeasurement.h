#pragma once

#include "measurements/SteppedSweepMeasurement.h"

/**
    Aliasing over frequency: the harmonic view's stepped sine, with the aliasing of the path
    (its worst channel, analysis::AliasingMeasure) beside its THD at each frequency of the
    engine's table. Shows from which input frequency a plug-in starts to fold harmonics back
    below Nyquist. Complete once every frequency has been measured since the start.

    Figures: `sweep` (frequencyHz, aliasingDb, thdDb per step; a step whose aliases all stay
    within 10 dB of the floor has a null aliasingDb with aliasingDbBelow, and the engine's THD
    is null with thdDbBelow where it sums to less than that), `worstAliasingDb`
    and `worstAliasingHz` (the step that aliases most), `firstAliasingHz` (the lowest step
    with a figure). Curves: the aliasing, then the THD (as thd-sweep), on the THD display's
    axes; steps without an aliasing figure are not a number in the first.

    A path whose output held the tone at no step is a failed measurement.
*/
class AliasingSweepMeasurement : public SteppedSweepMeasurement
{
public:
    explicit AliasingSweepMeasurement (const MeasurementSettings& settings);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
