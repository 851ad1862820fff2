#pragma once

#include "measurements/Measurement.h"

/**
    The linear view's analysis: magnitude, phase or impulse response of each channel, with a
    unit impulse or with noise.

    With noise, the measurer averages the power spectra of 16 distinct blocks before it
    reports the magnitude (one block's magnitude scatters by several dB from bin to bin);
    the view draws the latest block alone, live. That is the one place the two differ.
*/
class LinearMeasurement : public Measurement
{
public:
    LinearMeasurement (const MeasurementSettings& settings, bool noise);

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange) override;

    /** The curve of one channel in plot coordinates, from the engine's latest block: what
        the linear view draws. Takes the engine's resultLock. */
    static void computeCurve (AudioThread& engine, int channel, LinearDisplay display, bool noise,
                              float linearRangeDb, int latency, analysis::Curve& curve);

    /** The axes of a display, for the engine's rate and block size. */
    static analysis::PlotAxes axes (LinearDisplay display, int blockSize, float sampleRate, bool noise, float linearRangeDb);

    /** Blocks whose power spectra the measurer averages for the noise magnitude. */
    static constexpr int noiseBlocks = 16;

private:
    void blockCompleted (AudioThread& engine) override;

    const bool noise;
    std::vector<double> noisePower[2];
    int noiseBlocksSeen = 0;
};
