/*
 * Reports the harmonic view's sine analysis. It gives per-channel THD, THD+N and gain from the
 * engine's spectra, path-wide THD and THD+N from the engine only when a tone came through, and one
 * spectrum curve per channel. Every missing figure carries a reason: a silent channel, a tone that
 * did not come through, or no harmonic below Nyquist. addToneFigures calls readPathFigures only
 * after its per-channel loop, so the two never hold resultLock at once.
 */
#include "measurements/HarmonicMeasurement.h"
#include "analysis/HarmonicCurves.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AudioThread.h"

#include <cmath>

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
    // Depends only on block size and bin, so it is computed once for all channels.
    const bool harmonicBelowNyquist = SpectrumMeasures::hasHarmonicBelowNyquist (blockSize, bin);
    const juce::String noHarmonicReason ("no harmonic of the tone lies below Nyquist");
    const juce::String noToneReason ("the tone did not come through");

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        auto* channelObject = new juce::DynamicObject();
        // Taken per channel and released at the end of each iteration.
        const juce::ScopedLock sl (engine.resultLock);
        const bool silent = isSilent (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(), blockSize);
        const double* spectrum = engine.getOutputSpectrum (channel);
        const double* residual = engine.getResidualSpectrum (channel);
        const bool toneCameThrough = SpectrumMeasures::hasFundamental (spectrum, blockSize, bin);
        // A silent output and an absent tone give different reasons for the same missing figures.
        const juce::String missing = silent ? juce::String (silentChannelReason) : noToneReason;

        // The reason follows the cause: no tone, then no harmonic below Nyquist; with both present
        // the reason is empty, used only if thdDb itself returns no figure.
        setFigure (*channelObject, "thdDb", SpectrumMeasures::thdDb (spectrum, blockSize, bin),
                   ! toneCameThrough ? missing : ! harmonicBelowNyquist ? noHarmonicReason : juce::String());
        setFigure (*channelObject, "thdnDb", SpectrumMeasures::thdNDb (spectrum, residual, blockSize, bin), missing);

        // The engine's gain adds a floor to an absent tone; an absent tone has no gain.
        setFigure (*channelObject, "gainDb",
                   toneCameThrough ? std::optional<double> (engine.getGainAtTestFrequency (channel)) : std::nullopt, missing);
        result.channels.add (juce::var (channelObject));
    }

    const auto figures = readPathFigures (engine, path.numChannels);
    // The path's THD is missing either because no tone came through or because no harmonic lies
    // below Nyquist; THD+N only for the first cause.
    const auto pathReason = ! figures.toneCameThrough ? noToneReason : noHarmonicReason;
    setFigure (*result.figures, "thdDb", figures.thdDb, pathReason);
    setFigure (*result.figures, "thdnDb", figures.thdNDb, noToneReason);
}

HarmonicMeasurement::PathFigures HarmonicMeasurement::readPathFigures (AudioThread& engine, int numChannels)
{
    using analysis::SpectrumMeasures;
    const int bin = engine.getSinePeriods();
    bool fundamentalCameThrough = false;

    {
        const juce::ScopedLock sl (engine.resultLock);

        // At most the first two channels are checked; any one carrying the fundamental is enough.
        for (int channel = 0; channel < juce::jmin (2, numChannels); ++channel)
            fundamentalCameThrough = fundamentalCameThrough
                                      || SpectrumMeasures::hasFundamental (engine.getOutputSpectrum (channel), engine.blockSize, bin);
    }

    // The engine's figures: not a number where there is no THD to measure (no harmonic
    // below Nyquist), and a placeholder 0 when no tone came through at all. Neither is a
    // measurement, so neither is shown or written as one.
    PathFigures figures;

    figures.toneCameThrough = fundamentalCameThrough;

    // Both figures stay empty, so the engine's placeholder 0 is never reported.
    if (! fundamentalCameThrough)
        return figures;

    const double thd = engine.getThd();
    const double thdN = engine.getThdN();

    // A non-finite THD or THD+N stays empty.
    if (std::isfinite (thd))
        figures.thdDb = thd;

    if (std::isfinite (thdN))
        figures.thdNDb = thdN;

    return figures;
}

MeasurementResult HarmonicMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    addToneFigures (path, result);
    // Curves follow the tone figures: one spectrum per channel on the harmonic axes.
    addChannelCurves (result, path, analysis::HarmonicCurves::axes (path.engine.sampleRate, false),
                      [&] (int channel, analysis::Curve& curve) { computeCurve (path.engine, channel, curve); });

    return result;
}
