/*
 * Builds the cumulative spectral decay of each channel's impulse response. For every channel it
 * asks LinearMeasurement for the decay slices, reusing one workspace across channels. It reads the
 * peak and onset sample from the engine's output under resultLock unless that output is silent. It
 * then turns each slice's levels into a curve on the decay axes. Slice start times are recorded
 * only from the first channel.
 */
#include "measurements/DecayMeasurement.h"
#include "measurements/LinearMeasurement.h"
#include "analysis/SpectralDecay.h"
#include "engine/AudioThread.h"

DecayMeasurement::DecayMeasurement (const MeasurementSettings& s) : Measurement (s) {}

int DecayMeasurement::getAnalysisMode() const noexcept     { return AnalysisMode::linear; }
int DecayMeasurement::getSignalType() const noexcept       { return SignalType::impulse; }

double DecayMeasurement::poll (AudioThread& engine)
{
    return Measurement::poll (engine);
}

MeasurementResult DecayMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const int n = engine.blockSize;
    const auto axes = analysis::LinearCurves::decayAxes (n, engine.sampleRate, LinearMeasurement::decayTopDb (settings.linearRangeDb));

    // One workspace shared by every channel's computeDecaySlices call.
    LinearMeasurement::Workspace workspace;
    juce::Array<juce::var> slices;

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        const auto& decay = LinearMeasurement::computeDecaySlices (engine, channel, settings.decayStepMs, settings.decaySlices,
                                                                   settings.smoothing, workspace);
        auto* channelObject = new juce::DynamicObject();

        {
            const juce::ScopedLock sl (engine.resultLock);
            // Any channel other than 0 reads the right output.
            const double* samples = channel == 0 ? engine.outputLeft.get() : engine.outputRight.get();

            // A silent output has no peak or onset; both become null with the silent-channel
            // reason.
            if (isSilent (samples, n))
            {
                setFigure (*channelObject, "peakSample", std::nullopt, silentChannelReason);
                setFigure (*channelObject, "onsetSample", std::nullopt, silentChannelReason);
            }
            else
            {
                channelObject->setProperty ("peakSample", analysis::SpectralDecay::findPeak (samples, n));
                channelObject->setProperty ("onsetSample", analysis::SpectralDecay::findOnset (samples, n, engine.sampleRate));
            }
        }

        result.channels.add (juce::var (channelObject));

        for (size_t i = 0; i < decay.levels.size(); ++i)
        {
            // Only the first channel adds slice times, so `slices` has one entry per slice, not
            // per curve.
            if (channel == 0)
            {
                auto* slice = new juce::DynamicObject();
                slice->setProperty ("timeMs", number (decay.times[i]));
                slices.add (juce::var (slice));
            }

            analysis::Curve curve;
            analysis::LinearCurves::computeDecaySlice (decay.levels[i], n, engine.sampleRate,
                                                       LinearMeasurement::decayTopDb (settings.linearRangeDb), curve);
            convertToAxis (curve, axes);
            result.curves.push_back (std::move (curve));
        }
    }

    result.figures->setProperty ("slices", slices);
    result.figures->setProperty ("decayStepMs", number (settings.decayStepMs));
    return result;
}
