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

    /** The curve of one channel in plot coordinates, from the engine's latest block: what
        the linear view draws. Takes the engine's resultLock. */
    static void computeCurve (AudioThread& engine, int channel, LinearDisplay display, bool noise,
                              float linearRangeDb, int latency, analysis::Curve& curve);

    /** The axes of a display, for the engine's rate and block size. */
    static analysis::PlotAxes axes (LinearDisplay display, int blockSize, float sampleRate, bool noise, float linearRangeDb);

    /** The delay of a steady-state impulse response and whether it is inverted. */
    struct DelayEstimate
    {
        double samples = 0.0;           ///< delay in samples, fraction included
        bool polarityInverted = false;  ///< the response's peak is negative
    };

    /** The delay of a steady-state impulse response in samples: the peak of |h| (a delay
        past half the block reads as negative, a response ahead of its impulse); a negative
        peak is an inverted polarity, which is taken out (a sign is no delay); then the
        delay is refined by the slope of the phase left once the whole-sample delay is
        removed, weighted by the power of each bin. `samples` is one block of the output,
        `spectrum` its transform in FFTReal's layout. 0, not inverted, for a block of
        silence. */
    static DelayEstimate estimateImpulseDelay (const double* samples, const double* spectrum, int blockSize);

    /** The delay of estimateImpulseDelay alone. */
    static double estimateDelay (const double* samples, const double* spectrum, int blockSize);

    /** Blocks whose power spectra the measurer averages for the noise magnitude. */
    static constexpr int noiseBlocks = 16;

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    void blockCompleted (AudioThread& engine) override;

    const bool noise;
    std::vector<double> noisePower[2];
    int noiseBlocksSeen = 0;
};
