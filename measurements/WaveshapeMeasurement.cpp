/*
 * Builds the waveshape curves (output against input, per channel) next to the harmonic view's tone
 * figures. The input block is copied under signalLock, and the curve is then computed against the
 * engine's output buffers under resultLock.
 */
#include "measurements/WaveshapeMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "engine/AudioThread.h"

int WaveshapeMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int WaveshapeMeasurement::getSignalType() const noexcept     { return SignalType::sine; }

int WaveshapeMeasurement::inputChannelFor (const AudioThread& engine, int channel)
{
    // In mid/side mode, or for a channel past the measured ones, input 0 is read; a negative
    // channel also reads input 0.
    if (engine.midSide.load() || channel >= engine.getNumMeasuredChannels())
        return 0;

    return juce::jmax (0, channel);
}

void WaveshapeMeasurement::computeCurve (AudioThread& engine, int channel, int offset, Workspace& workspace,
                                         analysis::Curve& curve)
{
    const int blockSize = engine.blockSize;

    {
        // Never both locks at once: the engine does not hold them together either.
        const juce::ScopedLock sl (engine.signalLock);
        const int inputChannel = inputChannelFor (engine, channel);

        // Too few input channels or samples for one block leaves an empty curve.
        if (inputChannel >= engine.inputCopy.getNumChannels() || engine.inputCopy.getNumSamples() < blockSize)
        {
            curve.clear();
            return;
        }

        const double* source = engine.inputCopy.getReadPointer (inputChannel);
        // Copying the input lets signalLock be released before resultLock is taken.
        workspace.input.assign (source, source + blockSize);
    }

    const juce::ScopedLock rl (engine.resultLock);
    // Channel 0 pairs with the left output and any other channel with the right.
    analysis::ScopeCurves::computeWaveshape (workspace.input.data(), channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(),
                                             blockSize, offset, workspace.sort, curve);
}

MeasurementResult WaveshapeMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    HarmonicMeasurement::addToneFigures (path, result);
    Workspace workspace;

    addChannelCurves (result, path, analysis::ScopeCurves::waveshapeAxes(), [&] (int channel, analysis::Curve& curve)
    {
        // The path's latency is the offset that lines the output up with its input.
        computeCurve (path.engine, channel, path.latency, workspace, curve);
    });

    return result;
}
