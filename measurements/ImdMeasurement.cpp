#include "measurements/ImdMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "analysis/HarmonicCurves.h"
#include "analysis/SmpteImd.h"
#include "engine/AudioThread.h"

int ImdMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int ImdMeasurement::getSignalType() const noexcept     { return SignalType::smpte; }

MeasurementResult ImdMeasurement::extract (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const int blockSize = engine.blockSize;
    const float sampleRate = engine.sampleRate;
    const int low = engine.smptePeriodsLow.load();
    const int high = engine.smptePeriodsHigh.load();

    auto spectrumCopy = [&] (int channel)
    {
        const juce::ScopedLock sl (engine.resultLock);
        const double* spectrum = engine.getOutputSpectrum (channel);
        return std::vector<double> (spectrum, spectrum + blockSize);
    };

    auto first = path.numChannels > 0 ? spectrumCopy (0) : std::vector<double> ((size_t) blockSize, 0.0);
    std::vector<double> second;

    if (path.numChannels > 1)
        second = spectrumCopy (1);

    const auto imd = analysis::SmpteImd::compute (first.data(), second.empty() ? nullptr : second.data(), blockSize, low, high);
    result.figures->setProperty ("imdPercent", imd.has_value() ? number (*imd) : juce::var());
    result.figures->setProperty ("lowToneHz", low * (double) sampleRate / blockSize);
    result.figures->setProperty ("highToneHz", high * (double) sampleRate / blockSize);

    const auto axes = analysis::HarmonicCurves::axes (sampleRate, false);

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        analysis::Curve curve;
        analysis::HarmonicCurves::computeSpectrum (channel == 0 ? first.data() : second.data(), blockSize,
                                                   sampleRate, channel == 0, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}

std::optional<double> ImdMeasurement::compute (AudioThread& engine, int numChannels)
{
    if (numChannels < 1)
        return std::nullopt;

    const juce::ScopedLock sl (engine.resultLock);
    const int low = engine.smptePeriodsLow.load();
    const int high = engine.smptePeriodsHigh.load();

    // The spectrum functions share one buffer per channel, so both stay valid under the lock.
    const double* first = engine.getOutputSpectrum (0);
    const double* second = numChannels > 1 ? engine.getOutputSpectrum (1) : nullptr;
    return analysis::SmpteImd::compute (first, second, engine.blockSize, low, high);
}
