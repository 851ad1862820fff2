#pragma once

#include "measurements/Measurement.h"

/**
    Aliasing of the harmonic view's sine: what the path folds back below Nyquist, per channel,
    with the spectrum the harmonic view draws. The tone is played on an odd number of periods
    per block (see analysis::AliasingMeasure). Complete after a few blocks.

    Figures of the path are those of the channel that aliases most (the first channel when
    none does): `aliasingDb` (null when no alias stands above the floor, with
    `aliasingDbBelow` = the floor + 10 dB), `noiseFloorDb`,
    `thdDb` (harmonics below Nyquist above the floor), `toneHz` (the odd-period tone played) and
    `aliases` (order, sourceHz, foldedHz, levelDb; strongest first, at most 50).
*/
class AliasingMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
