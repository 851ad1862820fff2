#include "measurements/LinearMeasurement.h"
#include "analysis/LinearCurves.h"
#include "analysis/SpectrumMeasures.h"
#include "engine/AudioThread.h"

#include <cmath>

LinearMeasurement::LinearMeasurement (const MeasurementSettings& s, bool isNoise)
    : Measurement (s), noise (isNoise) {}

int LinearMeasurement::getAnalysisMode() const noexcept     { return AnalysisMode::linear; }
int LinearMeasurement::getSignalType() const noexcept       { return noise ? SignalType::noise : SignalType::impulse; }

void LinearMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    noisePower[0].clear();
    noisePower[1].clear();
    noiseBlocksSeen = 0;
}

double LinearMeasurement::poll (AudioThread& engine)
{
    const double settled = Measurement::poll (engine);
    return noise ? juce::jmin (1.0, noiseBlocksSeen / (double) noiseBlocks) : settled;
}

void LinearMeasurement::blockCompleted (AudioThread& engine)
{
    // The first block after the start may still hold the impulse of an earlier run.
    if (! noise || blocksSeen <= 1)
        return;

    const int blockSize = engine.blockSize;
    const int numChannels = getNumDrawnChannels (engine.processor);
    const juce::ScopedLock sl (engine.resultLock);

    // Power spectra of distinct blocks, averaged.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const double* spectrum = engine.getOutputSpectrum (channel);
        auto& sum = noisePower[channel];
        sum.resize ((size_t) blockSize / 2 + 1, 0.0);

        for (int k = 0; k <= blockSize / 2; ++k)
            sum[(size_t) k] += analysis::SpectrumMeasures::binPower (spectrum, blockSize, k);
    }

    ++noiseBlocksSeen;
}

void LinearMeasurement::computeCurve (AudioThread& engine, int channel, LinearDisplay display, bool isNoise,
                                      float linearRangeDb, int latency, analysis::Curve& curve)
{
    const int n = engine.blockSize;
    const juce::ScopedLock rl (engine.resultLock);

    switch (display)
    {
        case LinearDisplay::impulseResponse:
            analysis::LinearCurves::computeImpulseResponse (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(), n, curve);
            break;

        case LinearDisplay::phase:
            analysis::LinearCurves::computePhase (engine.getOutputSpectrum (channel), n, latency, curve);
            break;

        case LinearDisplay::magnitude:
            analysis::LinearCurves::computeMagnitude (engine.getOutputSpectrum (channel), n, engine.sampleRate,
                                                      isNoise, linearRangeDb, curve);
            break;
    }
}

analysis::PlotAxes LinearMeasurement::axes (LinearDisplay display, int blockSize, float sampleRate, bool isNoise, float linearRangeDb)
{
    switch (display)
    {
        case LinearDisplay::impulseResponse:  return analysis::LinearCurves::impulseAxes (blockSize, sampleRate);
        case LinearDisplay::phase:            return analysis::LinearCurves::phaseAxes (blockSize, sampleRate);
        case LinearDisplay::magnitude:        break;
    }

    return analysis::LinearCurves::magnitudeAxes (blockSize, sampleRate, isNoise, linearRangeDb);
}

MeasurementResult LinearMeasurement::extract (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const int blockSize = engine.blockSize;
    const int half = blockSize / 2;
    const int bin = engine.getSinePeriods();
    const auto curveAxes = axes (settings.linearDisplay, blockSize, engine.sampleRate, noise, settings.linearRangeDb);

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        auto* channelObject = new juce::DynamicObject();
        analysis::Curve curve;

        if (noise && ! noisePower[channel].empty())
        {
            // The averaged power as a zero-phase spectrum: the magnitude curve of the mean
            // power, in the layout the curve function reads.
            std::vector<double> averaged ((size_t) blockSize, 0.0);
            double meanPower = 0.0;

            for (int k = 0; k <= half; ++k)
            {
                const double power = noisePower[channel][(size_t) k] / juce::jmax (1, noiseBlocksSeen);
                averaged[(size_t) k] = std::sqrt (power);

                if (k >= 1 && k < half)
                    meanPower += power;
            }

            meanPower /= (half - 1);
            channelObject->setProperty ("levelDb", number (10.0 * std::log10 (meanPower / ((double) blockSize * blockSize) + 1.0e-30)));
            channelObject->setProperty ("blocksAveraged", noiseBlocksSeen);

            if (settings.linearDisplay == LinearDisplay::magnitude)
                analysis::LinearCurves::computeMagnitude (averaged.data(), blockSize, engine.sampleRate, true,
                                                          settings.linearRangeDb, curve);
            else
                computeCurve (engine, channel, settings.linearDisplay, noise, settings.linearRangeDb, path.latency, curve);
        }
        else
        {
            if (! noise)
            {
                const juce::ScopedLock sl (engine.resultLock);
                const double magnitude = analysis::SpectrumMeasures::binMagnitude (engine.getOutputSpectrum (channel), blockSize, bin);
                channelObject->setProperty ("gainDb", number (20.0 * std::log10 (magnitude + 1.0e-15) - settings.levelDb));
            }

            computeCurve (engine, channel, settings.linearDisplay, noise, settings.linearRangeDb, path.latency, curve);
        }

        result.channels.add (juce::var (channelObject));
        convertToAxis (curve, curveAxes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
