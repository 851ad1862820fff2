#include "measurements/WaveshapeMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "analysis/ScopeCurves.h"
#include "engine/AudioThread.h"

int WaveshapeMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int WaveshapeMeasurement::getSignalType() const noexcept     { return SignalType::sine; }

void WaveshapeMeasurement::computeCurve (AudioThread& engine, int channel, int offset, std::vector<int>& order,
                                         analysis::Curve& curve)
{
    const int blockSize = engine.blockSize;
    std::vector<double> input;

    {
        // Never both locks at once: the engine does not hold them together either.
        const juce::ScopedLock sl (engine.signalLock);

        if (engine.inputCopy.getNumChannels() == 0)
        {
            curve.clear();
            return;
        }

        const int inputChannel = juce::jmin (channel, engine.inputCopy.getNumChannels() - 1);
        const double* source = engine.inputCopy.getReadPointer (inputChannel);
        input.assign (source, source + blockSize);
    }

    const juce::ScopedLock rl (engine.resultLock);
    analysis::ScopeCurves::computeWaveshape (input.data(), channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(),
                                             blockSize, offset, order, curve);
}

MeasurementResult WaveshapeMeasurement::extract (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    HarmonicMeasurement::addToneFigures (path, result);
    const auto axes = analysis::ScopeCurves::waveshapeAxes();
    std::vector<int> order;

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        analysis::Curve curve;
        computeCurve (path.engine, channel, path.latency, order, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
