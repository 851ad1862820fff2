#pragma once

#include "measurements/Measurement.h"

#include <optional>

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

    /** The path's SMPTE IMD in per cent from the engine's latest output block (the first one
        or two channels); empty when it cannot be computed (see analysis::SmpteImd). Takes
        the engine's resultLock. */
    static std::optional<double> compute (AudioThread& engine, int numChannels);
};
