/*
 * Reads the stepped-level response of the dynamics ramp: each channel's output level in dB at
 * every input step. Ramp bounds, step size and step count come from the engine's atomics, and the
 * per-step levels are read under resultLock. poll maps the current ramp level onto progress and
 * reports done once the level falls below the minimum. extractResult turns each step into an
 * input/output point, marking the silent value as a missing figure, and adds one ramp curve per
 * channel.
 */
#include "measurements/DynamicsRampMeasurement.h"
#include "analysis/DynamicsCurves.h"
#include "engine/AudioThread.h"

namespace
{
    // Compared exactly against the engine's per-step level.
    constexpr float silentLevelDb = -300.0f;
}

int DynamicsRampMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::dynamics; }
int DynamicsRampMeasurement::getSignalType() const noexcept     { return SignalType::steppedLevel; }

double DynamicsRampMeasurement::poll (AudioThread& engine)
{
    Measurement::poll (engine);
    const float minimum = engine.dynamicResponseMin.load();
    const float level = engine.dynamicLevel.load();

    // After the top level the ramp drops below its minimum for a few silent steps: every
    // level has been measured once.
    if (level < minimum)
        return 1.0;

    // Capped at 0.99 so only the drop below the minimum reports 1: minimum -60, maximum 0, level
    // -30 give 0.99 * 30 / 60 = 0.495. jmax keeps equal bounds from dividing by zero.
    return 0.99 * (level - minimum) / juce::jmax (1.0e-6f, engine.dynamicResponseMax.load() - minimum);
}

void DynamicsRampMeasurement::computeCurve (AudioThread& engine, int channel, analysis::Curve& curve)
{
    const float minimum = engine.dynamicResponseMin.load();
    const float maximum = engine.dynamicResponseMax.load();
    const float step = engine.dynamicResponseStep.load();
    const juce::ScopedLock sl (engine.resultLock);
    const auto& levels = channel == 0 ? engine.dynamicResponseLeft : engine.dynamicResponseRight;
    // The step count is clamped to the stored levels, so a count ahead of the array reads no
    // further than its end.
    const int steps = juce::jmin (engine.dynamicResponseSteps.load(), (int) levels.size());
    analysis::DynamicsCurves::computeRamp (levels.data(), (int) levels.size(), steps, minimum, maximum, step, curve);
}

MeasurementResult DynamicsRampMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const float minimum = engine.dynamicResponseMin.load();
    const float maximum = engine.dynamicResponseMax.load();
    const float step = engine.dynamicResponseStep.load();
    const int steps = engine.dynamicResponseSteps.load();
    const auto axes = analysis::DynamicsCurves::rampAxes (minimum, maximum);
    const juce::ScopedLock sl (engine.resultLock);

    for (int channel = 0; channel < path.numChannels; ++channel)
    {
        const auto& levels = channel == 0 ? engine.dynamicResponseLeft : engine.dynamicResponseRight;
        juce::Array<juce::var> points;

        // Both bounds hold, so a shorter levels array limits the points.
        for (int i = 0; i < steps && i < (int) levels.size(); ++i)
        {
            auto* point = new juce::DynamicObject();
            // The input level is derived, not stored: minimum -60 and step 6 give -42 dB at i = 3.
            point->setProperty ("inputDb", minimum + i * step);
            // The engine's −300 stands for a block without a positive sample.
            const float level = levels[(size_t) i];
            setFigure (*point, "outputDb", level != silentLevelDb ? std::optional<double> (level) : std::nullopt,
                       "no positive output sample at this level");
            points.add (juce::var (point));
        }

        auto* channelObject = new juce::DynamicObject();
        channelObject->setProperty ("ramp", points);
        result.channels.add (juce::var (channelObject));

        analysis::Curve curve;
        // computeRamp receives both the array size and the step count.
        analysis::DynamicsCurves::computeRamp (levels.data(), (int) levels.size(), steps, minimum, maximum, step, curve);
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
