/*
 * Produces the oscilloscope's time view by playing a sine through the harmonic analysis. Each
 * result carries the harmonic measurement's tone figures plus one time curve per drawn channel,
 * taken from the engine's latest output block.
 */
#include "measurements/ScopeMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "analysis/ScopeCurves.h"
#include "engine/AudioThread.h"

int ScopeMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int ScopeMeasurement::getSignalType() const noexcept     { return SignalType::sine; }

void ScopeMeasurement::computeCurve (AudioThread& engine, int channel, analysis::Curve& curve)
{
    // The result lock keeps the output buffers from changing while the block becomes a curve.
    // Channel 0 reads the left output and any other channel reads the right.
    const juce::ScopedLock sl (engine.resultLock);
    analysis::ScopeCurves::computeTime (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(),
                                        engine.blockSize, curve);
}

MeasurementResult ScopeMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    HarmonicMeasurement::addToneFigures (path, result);
    addChannelCurves (result, path, analysis::ScopeCurves::timeAxes (path.engine.blockSize, path.engine.sampleRate),
                      [&] (int channel, analysis::Curve& curve) { computeCurve (path.engine, channel, curve); });

    return result;
}
