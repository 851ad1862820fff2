#include "measurements/HarmonicMeasurement.h"
#include "analysis/HarmonicCurves.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AudioThread.h"

int HarmonicMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int HarmonicMeasurement::getSignalType() const noexcept     { return SignalType::sine; }

void HarmonicMeasurement::computeCurve (AudioThread& engine, int channel, analysis::Curve& curve)
{
    const juce::ScopedLock sl (engine.resultLock);
    analysis::HarmonicCurves::computeSpectrum (engine.getOutputSpectrum (channel), engine.blockSize,
                                               engine.sampleRate, channel == 0, curve);
}

void HarmonicMeasurement::addToneFigures (const Path& path, MeasurementResult& result)
{
    using analysis::SpectrumMeasures;
    auto& engine = path.engine;
    const int blockSize = engine.blockSize;
    // The bin the engine played and measured: it keeps the periods below Nyquist.
    const int bin = engine.getSinePeriods();
    bool fundamentalCameThrough = false;

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        auto* channelObject = new juce::DynamicObject();

        {
            const juce::ScopedLock sl (engine.resultLock);
            const double* spectrum = engine.getOutputSpectrum (channel);
            const double* residual = engine.getResidualSpectrum (channel);
            fundamentalCameThrough = fundamentalCameThrough || SpectrumMeasures::hasFundamental (spectrum, blockSize, bin);
            channelObject->setProperty ("thdDb", number (SpectrumMeasures::thdDb (spectrum, blockSize, bin)));
            channelObject->setProperty ("thdnDb", number (SpectrumMeasures::thdNDb (spectrum, residual, blockSize, bin)));
        }

        channelObject->setProperty ("gainDb", number (engine.getGainAtTestFrequency (channel)));
        result.channels.add (juce::var (channelObject));
    }

    // The engine's figures: not a number where there is no THD to measure (no harmonic
    // below Nyquist), and a placeholder 0 when no tone came through at all. Neither is a
    // measurement, so neither is written as one.
    result.figures->setProperty ("thdDb", fundamentalCameThrough ? number (engine.getThd()) : juce::var());
    result.figures->setProperty ("thdnDb", fundamentalCameThrough ? number (engine.getThdN()) : juce::var());
}

MeasurementResult HarmonicMeasurement::extract (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    addToneFigures (path, result);
    const auto axes = analysis::HarmonicCurves::axes (path.engine.sampleRate, false);

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        analysis::Curve curve;
        computeCurve (path.engine, channel, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
