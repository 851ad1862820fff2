/*
 * Turns the engine's per-frequency stepped-sine results into progress, figures and plot curves,
 * either as the path's THD or as each channel's fundamental gain. poll() reports the share of
 * table frequencies whose THD entry is no longer notMeasuredDb, never above the base class's
 * settled figure. extractResult and the static curve builders read the same arrays while holding
 * the engine's resultLock. A step whose stored gain sits at the engine's floor counts as a tone
 * that did not come through, so it gets a reason instead of a number.
 */
#include "measurements/SteppedSweepMeasurement.h"
#include "analysis/HarmonicCurves.h"
#include "engine/AudioThread.h"
#include "engine/SteppedFrequencySweep.h"

#include <cmath>
#include <limits>

namespace
{
    // THD is one array for the whole path; gain has one array per channel, and any channel other
    // than 0 reads the right channel's array.
    const juce::Array<float>& resultsOf (const AudioThread& engine, bool gain, int channel)
    {
        if (! gain)
            return engine.sweepThd;

        return channel == 0 ? engine.sweepGainLeft : engine.sweepGainRight;
    }

    /** Whether a stored gain is the engine's floor for a tone that did not come through at
        all: 20 log10 (0 + 10^−15) − 20 log10 (A + 10^−15), to float rounding. */
    bool isGainFloor (float gainDb, double amplitude) noexcept
    {
        // With A = 1 the floor is −300 − 0 = −300 dB; with A = 0.1 it is −300 + 20 = −280 dB. The
        // 0.01 dB tolerance absorbs the float rounding of the stored value.
        const double floor = 20.0 * std::log10 (1.0e-15) - 20.0 * std::log10 (amplitude + 1.0e-15);
        return std::abs ((double) gainDb - floor) < 0.01;
    }
}

SteppedSweepMeasurement::SteppedSweepMeasurement (const MeasurementSettings& s, bool gainOverFrequency)
    : Measurement (s), gain (gainOverFrequency) {}

int SteppedSweepMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int SteppedSweepMeasurement::getSignalType() const noexcept     { return SignalType::steppedSine; }

double SteppedSweepMeasurement::poll (AudioThread& engine)
{
    const double settled = Measurement::poll (engine);

    // While the engine rebuilds its frequency table, the arrays are not read and progress reads 0.
    if (engine.frequencyTableRebuilding.load())
        return 0.0;

    const juce::ScopedLock sl (engine.resultLock);
    // Progress counts only sweepThd entries, even in gain mode. For example, 30 measured of 40
    // gives 0.75 unless the base class reports less; an empty table gives 0.
    const int count = engine.sweepThd.size();
    int measured = 0;

    for (int i = 0; i < count; ++i)
        if (engine.sweepThd[i] != AudioThread::notMeasuredDb)
            ++measured;

    return count > 0 ? juce::jmin (settled, measured / (double) count) : 0.0;
}

void SteppedSweepMeasurement::computeCurve (AudioThread& engine, bool gainOverFrequency, int channel, analysis::Curve& curve)
{
    // The lock stays held while HarmonicCurves reads straight from the engine's arrays.
    const juce::ScopedLock sl (engine.resultLock);
    const auto& frequencies = engine.sweepFrequencies;
    const auto& values = resultsOf (engine, gainOverFrequency, channel);
    analysis::HarmonicCurves::computeSteppedSweep (frequencies.begin(), frequencies.size(), values.begin(),
                                                   values.size(), engine.sampleRate, gainOverFrequency, curve);
}

void SteppedSweepMeasurement::computeAliasingCurve (AudioThread& engine, analysis::Curve& curve)
{
    const juce::ScopedLock sl (engine.resultLock);
    const auto& frequencies = engine.sweepFrequencies;
    const auto& values = engine.sweepAliasing;
    // Passing false converts the aliasing values the way THD values are converted, onto the THD
    // display's axes.
    analysis::HarmonicCurves::computeSteppedSweep (frequencies.begin(), frequencies.size(), values.begin(),
                                                   values.size(), engine.sampleRate, false, curve);

    // A step with no alias above the floor (or not measured yet, or no tone) has no figure:
    // a hole in the curve, not a point far below the plot.
    for (int i = 0; i < (int) curve.size(); ++i)
        if (i >= values.size() || ! SteppedFrequencySweep::isAliasingFigure (values[i]))
            curve[(size_t) i].y = std::numeric_limits<float>::quiet_NaN();
}

MeasurementResult SteppedSweepMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    // The axes depend only on the sample rate and the mode, so they are computed before the lock
    // is taken.
    const auto axes = analysis::HarmonicCurves::axes (engine.sampleRate, gain);
    const juce::ScopedLock sl (engine.resultLock);
    const auto& frequencies = engine.sweepFrequencies;

    // The amplitude is read once, and every step's floor test uses that value.
    const double amplitude = engine.harmonicAmplitude.load();
    const bool stereo = engine.getNumMeasuredChannels() > 1;

    // The engine's THD reads 0 where no tone came through; its gain reads a floor there.
    auto toneCameThrough = [&] (int step, int channel)
    {
        auto cameThrough = [&] (const juce::Array<float>& gains)
        {
            // A step beyond the gain array's end counts as having come through.
            return ! (step < gains.size() && isGainFloor (gains[step], amplitude));
        };

        if (channel >= 0)
            return cameThrough (resultsOf (engine, true, channel));

        // For the path's THD (channel < 0), the tone counts as through if the left gain passed,
        // or, in stereo only, the right one.
        return cameThrough (engine.sweepGainLeft) || (stereo && cameThrough (engine.sweepGainRight));
    };

    auto sweepArray = [&] (const juce::Array<float>& values, const char* key, int channel)
    {
        juce::Array<juce::var> points;

        for (int i = 0; i < frequencies.size(); ++i)
        {
            auto* point = new juce::DynamicObject();
            point->setProperty ("frequencyHz", (double) frequencies[i]);
            // A value is given only when the step is measured and its tone came through. Otherwise
            // the reason is picked in order: not measured, then no tone, then a text that depends
            // on the mode.
            const bool measured = i < values.size() && values[i] != AudioThread::notMeasuredDb;
            const bool cameThrough = measured && toneCameThrough (i, channel);
            setFigure (*point, key, measured && cameThrough ? std::optional<double> (values[i]) : std::nullopt,
                       ! measured    ? "not measured yet"
                       : ! cameThrough ? "the tone did not come through"
                       : gain         ? "not a number"
                                      : "no harmonic of the tone lies below Nyquist");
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

    // THD mode gives one path-wide sweep array and two curves: THD first, then aliasing.
    if (! gain)
    {
        result.figures->setProperty ("sweep", sweepArray (engine.sweepThd, "thdDb", -1));
        addCurve (-1);

        // The view draws the aliasing over frequency beside it: the file holds both.
        analysis::Curve aliasing;
        computeAliasingCurve (engine, aliasing);
        convertToAxis (aliasing, axes);
        result.curves.push_back (std::move (aliasing));
        return result;
    }

    // Gain mode adds one channel object and one curve per channel, in channel order, so curves[i]
    // belongs to channels[i].
    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        auto* channelObject = new juce::DynamicObject();
        channelObject->setProperty ("sweep", sweepArray (resultsOf (engine, true, channel), "gainDb", channel));
        result.channels.add (juce::var (channelObject));
        addCurve (channel);
    }

    return result;
}
