#include "measurements/SteppedSweepMeasurement.h"
#include "analysis/HarmonicCurves.h"
#include "engine/AudioThread.h"

namespace
{
    const juce::Array<float>& resultsOf (const AudioThread& engine, bool gain, int channel)
    {
        if (! gain)
            return engine.sweepThd;

        return channel == 0 ? engine.sweepGainLeft : engine.sweepGainRight;
    }
}

SteppedSweepMeasurement::SteppedSweepMeasurement (const MeasurementSettings& s, bool gainOverFrequency)
    : Measurement (s), gain (gainOverFrequency) {}

int SteppedSweepMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int SteppedSweepMeasurement::getSignalType() const noexcept     { return SignalType::steppedSine; }

double SteppedSweepMeasurement::poll (AudioThread& engine)
{
    const double settled = Measurement::poll (engine);

    if (engine.frequencyTableRebuilding.load())
        return 0.0;

    const juce::ScopedLock sl (engine.resultLock);
    const int count = engine.sweepThd.size();
    int measured = 0;

    for (int i = 0; i < count; ++i)
        if (engine.sweepThd[i] != AudioThread::notMeasuredDb)
            ++measured;

    return count > 0 ? juce::jmin (settled, measured / (double) count) : 0.0;
}

void SteppedSweepMeasurement::computeCurve (AudioThread& engine, bool gainOverFrequency, int channel, analysis::Curve& curve)
{
    const juce::ScopedLock sl (engine.resultLock);
    const auto& frequencies = engine.sweepFrequencies;
    const auto& values = resultsOf (engine, gainOverFrequency, channel);
    analysis::HarmonicCurves::computeSteppedSweep (frequencies.begin(), frequencies.size(), values.begin(),
                                                   values.size(), engine.sampleRate, gainOverFrequency, curve);
}

MeasurementResult SteppedSweepMeasurement::extract (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const auto axes = analysis::HarmonicCurves::axes (engine.sampleRate, gain);
    const juce::ScopedLock sl (engine.resultLock);
    const auto& frequencies = engine.sweepFrequencies;

    auto sweepArray = [&] (const juce::Array<float>& values, const char* key)
    {
        juce::Array<juce::var> points;

        for (int i = 0; i < frequencies.size(); ++i)
        {
            auto* point = new juce::DynamicObject();
            point->setProperty ("frequencyHz", (double) frequencies[i]);
            // A THD that cannot be measured at a frequency (no harmonic below Nyquist) is
            // not a number, and neither is a frequency not measured yet.
            point->setProperty (key, i < values.size() && values[i] != AudioThread::notMeasuredDb ? number (values[i]) : juce::var());
            points.add (juce::var (point));
        }

        return juce::var (points);
    };

    auto addCurve = [&] (int channel)
    {
        analysis::Curve curve;
        computeCurve (engine, gain, channel, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    };

    if (! gain)
    {
        result.figures->setProperty ("sweep", sweepArray (engine.sweepThd, "thdDb"));
        addCurve (-1);
        return result;
    }

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        auto* channelObject = new juce::DynamicObject();
        channelObject->setProperty ("sweep", sweepArray (resultsOf (engine, true, channel), "gainDb"));
        result.channels.add (juce::var (channelObject));
        addCurve (channel);
    }

    return result;
}
