/*
 * Turns the engine's per-channel output spectra into aliasing figures for each channel and for the
 * path. Each channel is checked for silence and measured at the sine's bin under the engine's
 * result lock, and the worst channel is kept for the path figures. When no channel carries the
 * tone, only an error is returned. Otherwise the tone frequency and one harmonic-view curve per
 * channel are added.
 */
#include "measurements/AliasingMeasurement.h"
#include "measurements/HarmonicMeasurement.h"
#include "analysis/AliasingMeasure.h"
#include "analysis/HarmonicCurves.h"
#include "engine/AudioThread.h"
#include "analysis/SinePeriods.h"

int AliasingMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int AliasingMeasurement::getSignalType() const noexcept     { return SignalType::sine; }

namespace
{
    juce::var describeAliases (const analysis::AliasingMeasure::Result& r)
    {
        juce::Array<juce::var> list;

        for (const auto& a : r.aliases)
        {
            auto* alias = new juce::DynamicObject();
            alias->setProperty ("order", a.order);
            alias->setProperty ("sourceHz", a.sourceHz);
            alias->setProperty ("foldedHz", a.foldedHz);
            alias->setProperty ("levelDb", a.levelDb);
            list.add (juce::var (alias));
        }

        return list;
    }

    void setFigures (juce::DynamicObject& object, const analysis::AliasingMeasure::Result& r, const juce::String& missing)
    {
        // When the tone is present but no alias stands above the floor, the figure becomes a bound
        // (the floor plus the measure's margin) instead of a missing value. Without the tone it is
        // missing, with the caller's reason.
        if (r.toneCameThrough && ! r.aliasingDb.has_value())
            Measurement::setFigureBelow (object, "aliasingDb", r.noiseFloorDb + analysis::AliasingMeasure::marginDb,
                                         "no alias stands 10 dB above the noise floor");
        else
            Measurement::setFigure (object, "aliasingDb", r.aliasingDb, missing);
        // The noise floor only means something when the tone came through, so it is null
        // otherwise.
        Measurement::setFigure (object, "noiseFloorDb", r.toneCameThrough ? std::optional<double> (r.noiseFloorDb) : std::nullopt, missing);
        Measurement::setFigure (object, "thdDb", r.thdDb,
                                r.toneCameThrough ? "no harmonic below Nyquist stands 10 dB above the noise floor" : missing);
        object.setProperty ("aliases", describeAliases (r));
    }
}

MeasurementResult AliasingMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const int blockSize = engine.blockSize;
    const int bin = engine.getSinePeriods();

    analysis::AliasingMeasure measure;
    measure.prepare (blockSize);
    std::optional<analysis::AliasingMeasure::Result> pathFigures;

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        analysis::AliasingMeasure::Result r;
        bool silent = false;

        {
            const juce::ScopedLock sl (engine.resultLock);
            // Silence is judged on the output samples, so the missing-figure reason can tell a
            // silent channel apart from one that only lost the tone.
            silent = isSilent (channel == 0 ? engine.outputLeft.get() : engine.outputRight.get(), blockSize);
            r = measure.measure (engine.getOutputSpectrum (channel), blockSize, bin, engine.sampleRate);
        }

        auto* channelObject = new juce::DynamicObject();
        setFigures (*channelObject, r, silent ? juce::String (silentChannelReason) : juce::String ("the tone did not come through"));
        result.channels.add (juce::var (channelObject));

        // The path is as bad as its worst channel.
        const auto worse = [] (const auto& a, const auto& b)
        {
            return a.aliasingDb.has_value() && (! b.aliasingDb.has_value() || *a.aliasingDb > *b.aliasingDb);
        };

        // A channel with the tone replaces one without it. Between two with the tone, the larger
        // aliasingDb wins, and one with no alias never replaces one with an alias. Channels at −80
        // and −70 dB leave −70. With no tone anywhere, channel 0 stays.
        if (! pathFigures.has_value() || (r.toneCameThrough && (! pathFigures->toneCameThrough || worse (r, *pathFigures))))
            pathFigures = r;
    }

    // Without the tone there is nothing to fold and nothing to hold it against.
    if (! pathFigures.has_value() || ! pathFigures->toneCameThrough)
    {
        result.error = "the test tone did not come through the plug-in: its output holds no fundamental to measure aliasing against";
        return result;
    }

    setFigures (*result.figures, *pathFigures, "the tone did not come through");

    result.figures->setProperty ("toneHz", SinePeriods::toFrequency (bin, engine.sampleRate, blockSize));

    const auto axes = analysis::HarmonicCurves::axes (engine.sampleRate, false);

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        analysis::Curve curve;
        // The curves are the harmonic view's own, so the drawn spectrum matches that view.
        HarmonicMeasurement::computeCurve (engine, channel, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
