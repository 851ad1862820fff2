/*
 * Shared measurement progress and result flow. begin records the engine's block count. Each poll
 * that sees the count change counts one block, keeps the first non-finite report and calls the
 * subclass's blockCompleted hook. extract refuses any result when non-finite output has appeared
 * since begin; otherwise it defers to extractResult. The static helpers write figures as
 * JSON-ready vars, with a reason when a value is missing.
 */
#include "measurements/Measurement.h"
#include "engine/AudioThread.h"

#include <cmath>

void Measurement::begin (AudioThread& engine)
{
    blocksSeen = 0;
    lastBlockCount = engine.blocksProcessed.load();
    // Baseline: non-finite blocks at or before begin do not fail this measurement.
    blockCountAtBegin = lastBlockCount;
    nonFiniteBlockSeen = -1;
    nonFiniteSamplesSeen = 0;
}

double Measurement::poll (AudioThread& engine)
{
    // Compares counts rather than differencing them, so several blocks completing between two
    // polls count as one.
    if (const auto count = engine.blocksProcessed.load(); count != lastBlockCount)
    {
        // A block has completed since the last look, so the captured output is one that
        // has not been looked at yet.
        ++blocksSeen;
        lastBlockCount = count;

        // Only the first report after begin is kept, so a later clean block does not erase it.
        if (const int samples = engine.nonFiniteSamples.load(); samples > 0 && nonFiniteBlockSeen < 0)
        {
            nonFiniteSamplesSeen = samples;
            nonFiniteBlockSeen = engine.nonFiniteBlock.load();
        }

        blockCompleted (engine);
    }

    return settledFraction();
}

MeasurementResult Measurement::extract (const Path& path, const analysis::PerformanceRange& sharedRange)
{
    if (auto problem = describeNonFiniteOutput (path.engine); problem.isNotEmpty())
    {
        // Nothing measured from such output means anything: no curve, no figure.
        MeasurementResult failed;
        failed.error = problem;
        return failed;
    }

    return extractResult (path, sharedRange);
}

juce::String Measurement::describeNonFiniteOutput (const AudioThread& engine) const
{
    const auto lastNonFinite = engine.nonFiniteBlock.load();

    if (lastNonFinite <= blockCountAtBegin)
        return {};

    // The engine's current description comes first. The stored counts cover output that has since
    // turned finite again.
    if (auto text = engine.describeNonFiniteOutput(); text.isNotEmpty())
        return text;

    // The output has been finite again since; the block that was not is still a fault.
    if (nonFiniteBlockSeen > blockCountAtBegin)
        return "the plug-in's output held NaN or infinity (" + juce::String (nonFiniteSamplesSeen)
             + (nonFiniteSamplesSeen == 1 ? " sample" : " samples") + " in block " + juce::String (nonFiniteBlockSeen) + ")";

    return "the plug-in's output held NaN or infinity (in block " + juce::String (lastNonFinite) + ")";
}

double Measurement::settledFraction() const noexcept
{
    // Progress is capped at 1: half of settleBlocks seen gives 0.5.
    return juce::jmin (1.0, blocksSeen / (double) settleBlocks);
}

// −1 means there is no processor, 0 means it has no output bus, and otherwise it is the first
// output bus's channel count, capped at 2.
int Measurement::getNumDrawnChannels (const juce::AudioProcessor* processor)
{
    if (processor == nullptr)
        return -1;

    if (processor->getBusCount (false) == 0)
        return 0;

    return juce::jmin (2, processor->getChannelCountOfBus (false, 0));
}

juce::var Measurement::number (double value)
{
    // NaN or infinity becomes a void var, which JSON writes as null.
    return std::isfinite (value) ? juce::var (value) : juce::var();
}

void Measurement::setFigure (juce::DynamicObject& object, const juce::String& name, std::optional<double> value,
                             const juce::String& reason)
{
    // An empty or non-finite value writes name as null plus nameReason, so every missing figure
    // carries its reason.
    if (value.has_value() && std::isfinite (*value))
    {
        object.setProperty (name, *value);
        return;
    }

    object.setProperty (name, juce::var());
    object.setProperty (name + "Reason", reason);
}

void Measurement::setFigureBelow (juce::DynamicObject& object, const juce::String& name, double below, const juce::String& reason)
{
    // The figure is missing but bounded: name null, nameReason, and nameBelow holding the bound
    // when it is finite.
    setFigure (object, name, std::nullopt, reason);

    if (std::isfinite (below))
        object.setProperty (name + "Below", below);
}

// Only exact zeros count as silent. Any tiny non-zero sample is sound, and zero samples read as
// silent.
bool Measurement::isSilent (const double* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (samples[i] != 0.0)
            return false;

    return true;
}

void Measurement::convertToAxis (analysis::Curve& curve, const analysis::PlotAxes& axes)
{
    // Converted in place, point by point.
    for (auto& point : curve)
        axes.toAxisValues (point.x, point.y);
}
