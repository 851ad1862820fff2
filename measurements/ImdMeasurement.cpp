/*
 * Measures SMPTE two-tone intermodulation distortion for the harmonic analysis mode. begin scales
 * the engine's two-tone by the level setting. extractResult copies each channel's spectrum under
 * resultLock, checks whether the output is silent, and computes the IMD figure together with a
 * reason for when it cannot be computed. It also reports the tone frequencies, the peak sample of
 * the played input (read under signalLock) and one spectrum curve per channel. The static compute
 * does the IMD part alone, reading the spectra in place while it holds the lock.
 */
#include "measurements/ImdMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "analysis/HarmonicCurves.h"
#include "analysis/SmpteImd.h"
#include "engine/AudioThread.h"

#include <cmath>

int ImdMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int ImdMeasurement::getSignalType() const noexcept     { return SignalType::smpte; }

void ImdMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    engine.smpteAmplitude = amplitudeFor (settings.levelDb);
}

// Converts dB to linear gain: −20 dB gives 10^−1 = 0.1, and −6 dB about 0.501.
double ImdMeasurement::amplitudeFor (double levelDb)
{
    // 10^0 is exactly 1: 0 dB leaves the two-tone as the views play it, sample for sample.
    return std::pow (10.0, levelDb / 20.0);
}

MeasurementResult ImdMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const int blockSize = engine.blockSize;
    const float sampleRate = engine.sampleRate;
    // The tones are whole periods per block, so each one sits on a bin: 5 periods at 48 kHz in a
    // 4096-sample block read 5 × 48000 / 4096 ≈ 58.6 Hz.
    const int low = engine.smptePeriodsLow.load();
    const int high = engine.smptePeriodsHigh.load();

    // Copies blockSize values under the lock, so the IMD and the curves below work on a snapshot
    // that stays put without the lock held.
    auto spectrumCopy = [&] (int channel)
    {
        const juce::ScopedLock sl (engine.resultLock);
        const double* spectrum = engine.getOutputSpectrum (channel);
        return std::vector<double> (spectrum, spectrum + blockSize);
    };

    // A path with no channels gets a zero spectrum, so first.data() still points at blockSize
    // values.
    auto first = path.numChannels > 0 ? spectrumCopy (0) : std::vector<double> ((size_t) blockSize, 0.0);
    std::vector<double> second;

    if (path.numChannels > 1)
        second = spectrumCopy (1);

    // Starts true and is ANDed over at most the first two channels, so a path without channels
    // counts as silent.
    bool silent = true;

    {
        const juce::ScopedLock sl (engine.resultLock);

        for (int channel = 0; channel < juce::jmin (2, path.numChannels); ++channel)
            silent = silent && isSilent (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(), blockSize);
    }

    // Used only to choose the reason. The outermost sidebands, high ± numSidebands·low, must fall
    // strictly between bin 0 and bin blockSize/2. An out-of-band case is reported first, then
    // silence, then a missing high tone.
    const bool sidebandsInBand = low > 0 && high - analysis::SmpteImd::numSidebands * low > 0
                                  && high + analysis::SmpteImd::numSidebands * low < blockSize / 2;
    const auto imd = analysis::SmpteImd::compute (first.data(), second.empty() ? nullptr : second.data(), blockSize, low, high);
    setFigure (*result.figures, "imdPercent", imd,
               ! sidebandsInBand ? "the sidebands reach DC or Nyquist"
                                 : silent ? "the output is silent" : "the high tone did not come through");
    result.figures->setProperty ("lowToneHz", low * (double) sampleRate / blockSize);
    result.figures->setProperty ("highToneHz", high * (double) sampleRate / blockSize);

    // The two-tone as played in the block analysed: its largest sample.
    double peak = 0.0;

    {
        // inputCopy is guarded by signalLock, not resultLock. The magnitude of channel 0 over all
        // its samples is its largest absolute sample. It stays 0 when the copy has no channels.
        const juce::ScopedLock sl (engine.signalLock);

        if (engine.inputCopy.getNumChannels() > 0)
            peak = engine.inputCopy.getMagnitude (0, 0, engine.inputCopy.getNumSamples());
    }

    result.figures->setProperty ("peakAmplitude", peak);

    addChannelCurves (result, path, analysis::HarmonicCurves::axes (sampleRate, false), [&] (int channel, analysis::Curve& curve)
    {
        analysis::HarmonicCurves::computeSpectrum (channel == 0 ? first.data() : second.data(), blockSize,
                                                   sampleRate, channel == 0, curve);
    });

    return result;
}

// Returns nothing without a channel. Unlike extractResult it copies nothing, so the lock is held
// for the whole computation.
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
