#pragma once

#include "measurements/Measurement.h"
#include "analysis/GroupDelay.h"
#include "analysis/LinearCurves.h"
#include "analysis/SpectralDecay.h"

#include <limits>
#include <memory>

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
        the linear view draws. Takes the engine's resultLock. Unsmoothed; the phase always
        without the reported latency. */
    static void computeCurve (AudioThread& engine, int channel, LinearDisplay display, bool noise,
                              float linearRangeDb, int latency, analysis::Curve& curve);

    /** How the curves of the linear view are drawn besides the display. */
    struct CurveOptions
    {
        LinearDisplay display = LinearDisplay::magnitude;
        bool noise = false;
        float linearRangeDb = 10.0f;
        int latency = 0;                ///< the plug-in's reported latency, samples
        bool removeLatency = true;      ///< phase and group delay without `latency`
        analysis::FractionalOctaveSmoothing::Width smoothing = analysis::FractionalOctaveSmoothing::Width::none;
        double groupDelayLowestMs = -0.1 * analysis::LinearCurves::groupDelayTopMs;    ///< the group delay axis
        double groupDelayHighestMs = analysis::LinearCurves::groupDelayTopMs;
        double decayTop = std::numeric_limits<double>::quiet_NaN();     ///< dB; NaN: decayTopDb (linearRangeDb)
    };

    /** The axes the options draw a display on, for the engine's rate and block size. */
    static analysis::PlotAxes axes (const CurveOptions& options, int blockSize, float sampleRate);

    /** The level in dB of the loudest bin (1 … N/2 − 1) of a channel's latest block, as the
        impulse magnitude reads it; −inf for silence. Takes the engine's resultLock. */
    static double peakLevelDb (AudioThread& engine, int channel);

    /** What computing the curves again and again keeps: transforms and buffers for the group
        delay (per block size) and the smoothing. The decay slices are kept too, with the
        engine block they came from, so that a frame drawn from the same block reuses them. */
    struct Workspace
    {
        std::unique_ptr<analysis::GroupDelay> groupDelay;
        std::unique_ptr<analysis::SpectralDecay> decay;
        analysis::LinearCurves::Workspace curves;
        std::vector<double> delays, samples;

        struct DecaySlices
        {
            const void* engine = nullptr;
            juce::int64 block = -1;
            int channel = -1;
            double stepMs = 0.0;
            int numSlices = 0;
            analysis::FractionalOctaveSmoothing::Width smoothing {};
            std::vector<std::vector<double>> levels;
            std::vector<double> times;
            std::vector<double> samples;    ///< the response the slices came from
        };

        DecaySlices decaySlices[2];
    };

    /** The same with the options and, for the decay display, slice `slice` of the settings'
        slices (SpectralDecay). Takes the engine's resultLock. */
    static void computeCurve (AudioThread& engine, int channel, const CurveOptions& options, Workspace& workspace,
                              analysis::Curve& curve, int slice = 0, double decayStepMs = 0.1, int decaySlices = 201);

    /** The decay slices of a channel of the engine's latest block (cached in the workspace
        while the block, the settings and the smoothing stay). Takes the engine's resultLock. */
    static const Workspace::DecaySlices& computeDecaySlices (AudioThread& engine, int channel, double stepMs, int numSlices,
                                                             analysis::FractionalOctaveSmoothing::Width smoothing,
                                                             Workspace& workspace);

    /** Top of the decay plot's level axis in dB for a magnitude range (the impulse level a
        unity path gives sits 10 dB under it). */
    static double decayTopDb (float linearRangeDb) noexcept     { return (double) linearRangeDb; }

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
