#pragma once

#include "measurements/Measurement.h"

#include <optional>

/**
    The harmonic view's SMPTE two-tone analysis: each channel's spectrum and the
    intermodulation distortion of the path. Complete after a few blocks.

    The level setting scales the two-tone (0 dB: the design peak of about 1.2512 the views
    play); the figures state the peak amplitude played.
*/
class ImdMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;

    /** Also sets the engine's two-tone to the level chosen. */
    void begin (AudioThread& engine) override;

    /** The path's SMPTE IMD in per cent from the engine's latest output block (the first one
        or two channels); empty when it cannot be computed (see analysis::SmpteImd). Takes
        the engine's resultLock. */
    static std::optional<double> compute (AudioThread& engine, int numChannels);

    /** The engine's two-tone scale for a level in dB: exactly 1 at 0 dB. */
    static double amplitudeFor (double levelDb);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
