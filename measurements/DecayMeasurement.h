#pragma once

#include "measurements/Measurement.h"

/**
    Cumulative spectral decay of each channel's impulse response (the linear view's decay
    display): slices starting at the response's onset and every step after it, their levels
    in dB at 48 frequencies per octave (SpectralDecay).

    Curves: every slice of the first channel in time order, then every slice of the second.
    Figures: `slices` (each with `timeMs`, its start after the onset), `decayStepMs`, and per
    channel `peakSample` and `onsetSample`, where the slices start (SpectralDecay::findOnset).
*/
class DecayMeasurement : public Measurement
{
public:
    explicit DecayMeasurement (const MeasurementSettings& settings);

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    double poll (AudioThread& engine) override;

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
