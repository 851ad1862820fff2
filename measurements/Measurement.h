#pragma once

#include "measurements/MeasurementResult.h"
#include "measurements/MeasurementSettings.h"
#include "analysis/PlotAxes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class AudioThread;

namespace analysis { class PerformanceRange; }

/**
    One analysis: the engine mode and signal it runs, when its result is complete, and the
    curves and figures it yields. The command-line measurer and the views use the same unit,
    so they cannot drift apart.

    A unit watches one engine. begin() is called once the engine runs the unit's mode; then
    poll() is called from the message thread as often as the caller likes, and reads the
    engine's counters (completed blocks, captures, performance series) to tell how far the
    result has come. extract() reads the engine's published data once poll() gave 1.

    A block of the plug-in's output that held NaN or infinity after begin() fails the whole
    measurement: extract() then gives the error and no curves or figures.

    Figures in the results follow one convention: a figure that could not be measured is
    null, and beside it, in the same object, `<name>Reason` says why ("gainDb": null,
    "gainDbReason": "the channel's output is silent"). setFigure() writes both. A figure that
    lies below the floor of the measurement also has `<name>Below`, the level it is known to
    lie below (setFigureBelow).
*/
class Measurement
{
public:
    explicit Measurement (const MeasurementSettings& chosen) : settings (chosen) {}
    virtual ~Measurement() = default;

    /** The engine's analysis mode (AnalysisMode) and signal type (SignalType). */
    virtual int getAnalysisMode() const noexcept = 0;
    virtual int getSignalType() const noexcept = 0;

    /** Remembers where the engine's counters stand. */
    virtual void begin (AudioThread& engine);

    /** 0 … 1: how much of the result is there; 1 when it is complete. */
    virtual double poll (AudioThread& engine);

    /** Something the caller can watch for a stalled plug-in: grows whenever the engine got on. */
    virtual juce::int64 getProgressCount() const noexcept     { return blocksSeen; }

    /** Whether, once complete, the caller lets one more whole block pass before stopping the
        engine, so that the signal copy and the output belong to the same block. */
    virtual bool waitsForTrailingBlock() const noexcept       { return true; }

    /** Blocks seen since begin(). */
    int getBlocksSeen() const noexcept                        { return blocksSeen; }

    /** What a unit needs to know of the measured path besides its engine. */
    struct Path
    {
        AudioThread& engine;
        juce::AudioProcessor& processor;
        int numChannels = 0;
        int latency = 0;
    };

    /** Adds this path's share of a range the units of all paths draw on together (the
        performance view's time axis). Most units have none. */
    virtual void includeInSharedRange (analysis::PerformanceRange&) const {}

    /** The curves and figures, from the engine's data (the engine may be stopped); or only
        an error when the plug-in's output held NaN or infinity since begin(). */
    MeasurementResult extract (const Path& path, const analysis::PerformanceRange& sharedRange);

    /** Empty while every block completed since begin() was finite; else what to tell the user:
        the engine's words for the last block when it holds NaN or infinity, or the same for
        the block seen before. */
    juce::String describeNonFiniteOutput (const AudioThread& engine) const;

    /** Channels of the processor's main output bus a view draws, at most 2; −1 without a
        processor. */
    static int getNumDrawnChannels (const juce::AudioProcessor* processor);

    /** A figure: not-a-number and infinities are written as null. */
    static juce::var number (double value);

    /** Sets `name` to the value, or to null with `<name>Reason` = reason when there is no
        value or it is not finite. */
    static void setFigure (juce::DynamicObject& object, const juce::String& name, std::optional<double> value,
                           const juce::String& reason);

    /** A figure that was looked for and lies below what can be measured (nothing stood
        above the floor): `name` is null with `<name>Reason`, and `<name>Below` holds the
        level it is known to lie below, in the figure's unit. --expect reads it as an upper
        limit of the figure. */
    static void setFigureBelow (juce::DynamicObject& object, const juce::String& name, double below, const juce::String& reason);

    /** True when every one of the samples is exactly 0. */
    static bool isSilent (const double* samples, int numSamples) noexcept;

    /** The reason given for the figures of a channel whose output is all zeros. */
    static constexpr const char* silentChannelReason = "the channel's output is silent";

    /** Converts a curve's points from plot coordinates to axis units. */
    static void convertToAxis (analysis::Curve& curve, const analysis::PlotAxes& axes);

    /** Appends one curve per drawn channel of the path to the result: compute (channel, curve)
        fills it in plot coordinates, then it is converted to the axes' units. */
    template <typename Compute>
    static void addChannelCurves (MeasurementResult& result, const Path& path, const analysis::PlotAxes& axes, Compute&& compute)
    {
        for (int channel = 0; channel < path.numChannels; ++channel)
        {
            analysis::Curve curve;
            compute (channel, curve);
            convertToAxis (curve, axes);
            result.curves.push_back (std::move (curve));
        }
    }

protected:
    /** What extract() gives when the output was finite throughout. */
    virtual MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) = 0;

    /** Called once for each block completed after begin(), on the caller's thread. */
    virtual void blockCompleted (AudioThread&) {}

    /** The fraction of the settle blocks seen: most per-block measurements are complete
        after a few blocks, once the previous signal has left the plug-in's memory. */
    double settledFraction() const noexcept;

    /** Blocks before a per-block measurement counts as settled: the first ones after a
        signal change still carry the previous signal through the plug-in's memory and
        latency. */
    static constexpr int settleBlocks = 4;

    MeasurementSettings settings;
    int blocksSeen = 0;
    juce::int64 lastBlockCount = 0;

private:
    // The engine's block count at begin(), and the first block seen since that held NaN or
    // infinity (its number and count; -1 and 0 while none).
    juce::int64 blockCountAtBegin = 0;
    juce::int64 nonFiniteBlockSeen = -1;
    int nonFiniteSamplesSeen = 0;
};
