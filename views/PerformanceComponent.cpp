/*
 * Draws the performance tab. For each live engine it builds one of two kinds of curve. In the
 * series display, the engine's per-buffer-size processing times become one curve on a range shared
 * by every engine. With the call-times toggle on, each slot's audited median, p99, max and budget
 * times per block size become four curves on logarithmic time axes. refreshFromEngines polls the
 * engines' counters and audit counts, rewrites the per-slot label rows only when their text
 * changes, and requests repaints when a series or audit finishes. Every read of an engine's
 * published results happens under that engine's resultLock.
 */
#include "views/PerformanceComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "context/UiContext.h"
#include "engine/AllocationCounter.h"
#include "engine/RealtimeCallCounter.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"
#include "analysis/AnalysisMode.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Sets the tab's mode and signal, and sizes timesCopy to numTimes so the std::copy in
// calculateCurves always has room. The label rows are added hidden, so refreshFromEngines alone
// decides when they show.
PerformanceComponent::PerformanceComponent()
{
    analysisMode = AnalysisMode::performance;
    signalType = SignalType::impulse;
    timesCopy.resize ((size_t) analysis::PerformanceRange::numTimes);

    for (auto& label : allocationLabels)
    {
        label.setFont (12.0f);
        // Only the allocation labels pass clicks through to the plot; the real-time figure labels
        // still receive the mouse, which their tooltips need.
        label.setInterceptsMouseClicks (false, false);
        label.setJustificationType (juce::Justification::centredLeft);
        addChildComponent (label);
    }

    for (auto& slot : realtimeLabels)
    {
        for (auto& label : slot)
        {
            label.setFont (12.0f);
            label.setJustificationType (juce::Justification::centredLeft);
            addChildComponent (label);
        }
    }

    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    storeButton.addListener (this);
    addAndMakeVisible (storeButton);

    callTimesToggle.addListener (this);
    addAndMakeVisible (callTimesToggle);

    setUpStoredGraphsList();
    // Runs after every child exists, since it colours the labels and the toggle.
    applyColourScheme();
}

PerformanceComponent::~PerformanceComponent()
{
    // Rendering is stopped first, so nothing reads members such as currentCurves or timesCopy
    // while they are destroyed.
    stopRendering();
}

//==============================================================================
analysis::PerformanceRange PerformanceComponent::getSharedRange() const
{
    // Every path drawn is on this range, so every path's times are in it.
    analysis::PerformanceRange range;

    // A null entry is a path not running and adds nothing; with no live engine the range stays
    // default-constructed.
    for (auto& engine : getLiveThreads())
    {
        if (engine != nullptr)
        {
            const juce::ScopedLock sl (engine->resultLock);
            range.include (engine->performanceTimes, analysis::PerformanceRange::numTimes);
        }
    }

    return range;
}

int PerformanceComponent::getNumPoints (AudioThread* thread)
{
    if (thread == nullptr)
        return 0;

    // In the series display every engine has numTimes points; in the call-time display, one per
    // block size its audit published, which is zero until an audit finishes.
    if (! showsCallTimes())
        return analysis::PerformanceRange::numTimes;

    const juce::ScopedLock sl (thread->resultLock);
    return (int) thread->realtimeFigures.blockTimes.size();
}

analysis::PlotAxes PerformanceComponent::getCallTimeAxes() const
{
    // Logarithmic in time: a plug-in's calls take microseconds where the budget of a large
    // block is tens of milliseconds, and on a linear axis its curves would lie flat on the
    // bottom of the plot. Half the shortest time below; above, four times the longest, so that
    // the curves pass under the rows of figures at the top of the plot.
    double lowest = std::numeric_limits<double>::max(), highest = 0.0;
    // Taken over both slots, so both slots' curves share one x axis.
    int largestSize = 0;
    const auto live = getLiveThreads();

    // Only indices 0 and 1, the slots; the hardware path's times are not read here.
    for (size_t slot = 0; slot < 2; ++slot)
    {
        if (live[slot] == nullptr)
            continue;

        const juce::ScopedLock sl (live[slot]->resultLock);

        for (const auto& times : live[slot]->realtimeFigures.blockTimes)
        {
            for (const double ms : { times.medianMs, times.p99Ms, times.maxMs, times.budgetMs })
            {
                // Zero, negative, infinite and NaN times are skipped so the log axis gets a
                // positive finite bottom. Example: a 0.02 ms median and a 10.67 ms budget (512
                // samples at 48 kHz) give an axis from 0.01 to 42.7 ms.
                if (ms > 0.0 && std::isfinite (ms))
                {
                    lowest = std::min (lowest, ms);
                    highest = std::max (highest, ms);
                }
            }

            largestSize = std::max (largestSize, times.blockSize);
        }
    }

    // With no block timed or no usable time, the series axes are used, so toAxisValues and the
    // axis labels still get a mapping.
    if (largestSize == 0 || highest <= 0.0)
        return getSharedRange().axes (blockSize);

    return { analysis::AxisMapping::linear (0.0, largestSize), analysis::AxisMapping::logarithmic (0.5 * lowest, 4.0 * highest) };
}

ParentTabComponent::Curves& PerformanceComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    // Held for the whole call, since currentCurves and timesCopy are reused between calls. Each
    // early return leaves numCurves at 0.
    const juce::ScopedLock cl (curveComputationLock);
    numCurves = 0;

    if (thread == nullptr)
        return currentCurves;

    if (showsCallTimes())
    {
        // The engines of the slots publish their audit's times per block size; the hardware
        // path is not audited and has none.
        const auto axes = getCallTimeAxes();
        std::vector<RealtimeAudit::BlockTimes> times;

        {
            const juce::ScopedLock sl (thread->resultLock);
            // Only the copy is made under the engine's lock; mapping the points happens after it
            // is released.
            times = thread->realtimeFigures.blockTimes;
        }

        if (times.empty())
            return currentCurves;

        // Only grows: extra vectors from a larger display stay, and numCurves reports how many
        // this call filled.
        if (currentCurves.size() < (size_t) numCallTimeCurves)
            currentCurves.resize ((size_t) numCallTimeCurves);

        for (int c = 0; c < numCallTimeCurves; ++c)
        {
            auto& out = currentCurves[(size_t) c];
            out.resize (times.size());

            for (size_t i = 0; i < times.size(); ++i)
            {
                const auto& t = times[i];
                // Curve index picks the field; any index past max reads the budget.
                const double ms = c == medianCurve ? t.medianMs : c == p99Curve ? t.p99Ms : c == maxCurve ? t.maxMs : t.budgetMs;
                // The axes span both slots, so the same block size lands at the same x on every
                // slot's curves.
                const auto p = axes.toNormalised (t.blockSize, ms);
                // No time of zero has a place on the logarithmic axis: a gap.
                out[i] = { p.x, ms > 0.0 ? p.y : std::numeric_limits<float>::quiet_NaN() };
            }
        }

        numCurves = numCallTimeCurves;
        return currentCurves;
    }

    // Computed before this engine's lock is taken, so no two engines' locks are held at once.
    const auto range = getSharedRange();

    {
        const juce::ScopedLock sl (thread->resultLock);
        // Copied into the preallocated buffer under the lock; computeCurve then works on the copy
        // unlocked.
        std::copy (thread->performanceTimes, thread->performanceTimes + analysis::PerformanceRange::numTimes, timesCopy.begin());
    }

    analysis::Curve curve;
    // Every path is mapped through the same range, so their curves are comparable on one plot.
    range.computeCurve (timesCopy.data(), curve);

    if (currentCurves.empty())
        currentCurves.resize (1);

    auto& out = currentCurves[0];
    out.resize (curve.size());

    for (size_t i = 0; i < curve.size(); ++i)
        out[i] = { curve[i].x, curve[i].y };

    numCurves = 1;
    return currentCurves;
}

void PerformanceComponent::toAxisValues (float& x, float& y)
{
    // With no live engine the values stay as passed.
    if (! hasLiveThread())
        return;

    if (showsCallTimes())
        getCallTimeAxes().toAxisValues (x, y);
    else
        getSharedRange().axes (blockSize).toAxisValues (x, y);
}

// For each shown slot with audit times, one label per curve at the point of its largest timed
// block size. The budget is skipped when an equal-height budget label already exists.
std::vector<PerformanceComponent::CurveLabel> PerformanceComponent::getCallTimeLabels() const
{
    std::vector<CurveLabel> labels;

    if (! showsCallTimes())
        return labels;

    const auto axes = getCallTimeAxes();
    const auto live = getLiveThreads();
    static const char* const names[] = { "median", "p99", "max", "budget" };

    for (int slot = 0; slot < 2; ++slot)
    {
        if (live[(size_t) slot] == nullptr || ! isSourceShown (slot))
            continue;

        const juce::ScopedLock sl (live[(size_t) slot]->resultLock);
        const auto& times = live[(size_t) slot]->realtimeFigures.blockTimes;

        if (times.empty())
            continue;

        // Each label at the curve's point of the largest block size timed.
        const auto& last = *std::max_element (times.begin(), times.end(),
                                              [] (const auto& a, const auto& b) { return a.blockSize < b.blockSize; });

        for (int c = 0; c < numCallTimeCurves; ++c)
        {
            // The budget is the same line for both slots at the same rate: labelled once.
            if (c == budgetCurve && std::any_of (labels.begin(), labels.end(), [&] (const CurveLabel& l)
                {
                    // Heights are compared in normalised units within 1e-4. Example: both slots'
                    // largest size is 512 at 48 kHz, both budgets are 10.67 ms, so slot 2's budget
                    // label is dropped. A different largest size gives a different height and its
                    // own label.
                    return l.text.startsWith ("budget") && std::abs (l.point.y - (float) axes.y.toNormalised (last.budgetMs)) < 1.0e-4f;
                }))
                continue;

            const double ms = c == medianCurve ? last.medianMs : c == p99Curve ? last.p99Ms : c == maxCurve ? last.maxMs : last.budgetMs;
            const auto p = axes.toNormalised (last.blockSize, ms);
            const auto text = c == budgetCurve ? juce::String ("budget (size / rate)")
                                               : "slot " + juce::String (slot + 1) + " " + names[c];
            // Same colour function as the curves, so each label matches its line.
            labels.push_back ({ text, OpenGLGraph::colourForCurve (slot, c, AnalysisMode::performance), { p.x, p.y } });
        }
    }

    return labels;
}

void PerformanceComponent::applyColourScheme()
{
    setTickColours ({ &callTimesToggle });
    callTimesToggle.setColour (juce::ToggleButton::textColourId, getLookAndFeel().findColour (juce::Label::textColourId));

    for (int slot = 0; slot < 2; ++slot)
    {
        // Slot 0 takes colour 0 and slot 1 colour 2, the same colours refreshFromEngines gives
        // unflagged figures.
        allocationLabels[slot].setColour (juce::Label::textColourId, curveColour (slot * 2));

        // Texts and colours again, in this scheme's colours.
        for (auto& seen : realtimeSeen[slot])
            seen.clear();
    }

    const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
    storeButton.setColour (juce::TextButton::textColourOffId, text);
    repaint();
}

juce::String PerformanceComponent::describeAllocations (const AudioThread* engine)
{
    const juce::String prefix ("Allocations per block: ");

    if (! AllocationCounter::isAvailable())
        return prefix + "unavailable";

    // A null engine reads as notCounted; any negative count shows "not measured yet". An
    // unavailable counter overrides both.
    const int count = engine != nullptr ? engine->allocationsPerBlock.load() : AudioThread::notCounted;
    return prefix + (count < 0 ? juce::String ("not measured yet") : juce::String (count));
}

namespace
{
    /** The functions of one kind the plug-in called in the engine's last block. */
    juce::String functionsOfKind (const AudioThread& engine, RealtimeCallCounts::Kind kind)
    {
        // Bit f set means function f was called; the 64-bit shift requires numFunctions to be at
        // most 64.
        const auto seen = engine.pluginFunctionsSeen.load();
        juce::StringArray names;

        for (int f = 0; f < RealtimeCallCounts::numFunctions; ++f)
            if ((seen & (std::uint64_t (1) << f)) != 0 && RealtimeCallCounts::getKind (f) == kind)
                names.add (RealtimeCallCounts::getName (f));

        return names.joinIntoString (", ");
    }
}

PerformanceComponent::FigureText PerformanceComponent::describeRealtimeFigure (const AudioThread* engine, RealtimeFigure figure)
{
    FigureText result;
    static const char* const names[] = { "Locks", "System calls", "Context switches", "Denormals", "Worst case" };
    // Indexed by RealtimeFigure, so the array must keep that enum's order.
    const juce::String name (names[figure]);

    // No engine: empty text, not flagged, no tooltip.
    if (engine == nullptr)
        return result;

    if (figure == denormalFigure || figure == worstCaseFigure)
    {
        // These two figures come from the audit, so until one audit completes they read
        // "measuring".
        if (engine->realtimeAuditsCompleted.load() == 0)
        {
            result.text = name + ": measuring";
            return result;
        }

        const juce::ScopedLock sl (engine->resultLock);
        const auto& figures = engine->realtimeFigures;

        if (figure == denormalFigure)
        {
            if (! figures.denormalSlowdown.has_value())
            {
                result.text = name + ": -";
                result.tooltip = figures.denormalReason;
                return result;
            }

            const double slowdown = *figures.denormalSlowdown;
            result.text = name + " x" + juce::String (slowdown, 1);
            // Red only for what flush-to-zero takes away: a machine busy with other work slows
            // the silence with the flags set as much as with them cleared.
            const auto withFlags = figures.denormalSlowdownWithFlushToZero;
            // Example: slowdown x3.0 with x2.5 under flush-to-zero gives 3.0/2.5 = 1.2 ≤ 1.5, not
            // red; with x1.0 under flush-to-zero it stays red. With no positive flush-to-zero
            // figure, the slowdown alone decides.
            result.flagged = slowdown > ratioLimit && ! (withFlags.has_value() && *withFlags > 0.0 && slowdown / *withFlags <= ratioLimit);
            result.tooltip = "Silence after a signal runs " + juce::String (slowdown, 1) + " times as long per block"
                           + (figures.denormalAfterSeconds.has_value() ? " after " + juce::String (*figures.denormalAfterSeconds, 1) + " s" : juce::String())
                           + " with flush-to-zero off; with it on: x"
                           + (figures.denormalSlowdownWithFlushToZero.has_value() ? juce::String (*figures.denormalSlowdownWithFlushToZero, 1) : juce::String ("-"));
            return result;
        }

        // The worst block size's 99th percentile as a share of its real-time budget.
        const double ratio = figures.worstP99ToBudget();
        const double percent = 100.0 * ratio;
        // Example: 0.456 % shows "0.46", 5.27 % shows "5.3", 87.6 % shows "88".
        result.text = "p99 " + (percent < 10.0 ? juce::String (percent, percent < 1.0 ? 2 : 1) : juce::String (juce::roundToInt (percent)))
                      + " % of budget";
        // Red once p99 exceeds 150 % of the budget.
        result.flagged = ratio > ratioLimit;
        juce::StringArray lines;

        for (const auto& times : figures.blockTimes)
            lines.add (juce::String (times.blockSize) + " samples: median " + juce::String (times.medianMs, 4) + " ms, p99 "
                       + juce::String (times.p99Ms, 4) + " ms, max " + juce::String (times.maxMs, 3) + " ms of "
                       + juce::String (times.budgetMs, 2) + " ms");

        result.tooltip = lines.joinIntoString ("\n");
        return result;
    }

    // Read from the engine's atomics, without its lock.
    const int count = figure == locksFigure         ? engine->locksPerBlock.load()
                    : figure == systemCallsFigure   ? engine->systemCallsPerBlock.load()
                                                    : engine->contextSwitchesPerBlock.load();

    // Context switches are shown whether or not RealtimeCallCounter is available; locks and system
    // calls need it.
    if (figure != contextSwitchesFigure && ! RealtimeCallCounter::isAvailable())
    {
        result.text = name + ": unavailable";
        return result;
    }

    // A negative count shows "-"; any count above zero is red.
    result.text = name + ": " + (count < 0 ? juce::String ("-") : juce::String (count));
    result.flagged = count > 0;

    if (figure == locksFigure)
        result.tooltip = functionsOfKind (*engine, RealtimeCallCounts::Kind::lock);
    else if (figure == systemCallsFigure)
        result.tooltip = functionsOfKind (*engine, RealtimeCallCounts::Kind::systemCall);
    else if (count > 0)
        result.tooltip = "the plug-in's thread waited inside processBlock (voluntary context switches per block)";

    return result;
}

void PerformanceComponent::refreshFromEngines()
{
    const auto live = getLiveThreads();
    bool changed = false;

    // Indices 0 and 1 are the slots and 2 the hardware path; only the slots are asked to audit.
    for (size_t i = 0; i < 3; ++i)
    {
        // The engines of the slots audit their plug-ins for the real-time figures.
        if (i < 2 && live[i] != nullptr)
            live[i]->realtimeAuditWanted = true;

        // An absent engine reads -1, so an engine appearing or disappearing also counts as a
        // change.
        const auto series = live[i] != nullptr ? live[i]->performanceSeriesCompleted.load() : -1;
        changed = changed || series != seriesSeen[i];
        seriesSeen[i] = series;
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        auto& label = allocationLabels[slot];
        const auto* engine = live[(size_t) slot].get();
        // -2 for a missing engine matches allocationsSeen's initial value, so an absent slot at
        // start needs no update.
        const int count = engine != nullptr ? engine->allocationsPerBlock.load() : -2;

        // The text is set only when the count or the required visibility changed.
        if (count != allocationsSeen[slot] || label.isVisible() != (engine != nullptr))
        {
            allocationsSeen[slot] = count;
            label.setText ("Slot " + juce::String (slot + 1) + " - " + describeAllocations (engine), juce::dontSendNotification);
            label.setVisible (engine != nullptr);
        }

        for (int figure = 0; figure < numRealtimeFigures; ++figure)
        {
            auto& figureLabel = realtimeLabels[slot][figure];
            const auto described = describeRealtimeFigure (engine, (RealtimeFigure) figure);
            // Text, flag and tooltip are joined into one key, so a change in any of them updates
            // the label.
            const auto key = described.text + (described.flagged ? "!" : "") + described.tooltip;

            if (key != realtimeSeen[slot][figure] || figureLabel.isVisible() != (engine != nullptr))
            {
                realtimeSeen[slot][figure] = key;
                figureLabel.setText (described.text, juce::dontSendNotification);
                figureLabel.setTooltip (described.tooltip);
                figureLabel.setColour (juce::Label::textColourId, described.flagged ? juce::Colours::red : curveColour (slot * 2));
                figureLabel.setVisible (engine != nullptr);
            }
        }
    }

    // The call-time display changes with each audit that finishes: its axes, curves and labels.
    juce::String callTimes (showsCallTimes() ? "shown" : "");

    for (size_t i = 0; i < 2; ++i)
        callTimes << ":" << (live[i] != nullptr ? live[i]->realtimeAuditsCompleted.load() : -1);

    if (callTimes != callTimesSeen)
    {
        callTimesSeen = callTimes;

        if (showsCallTimes())
        {
            curvesChanged();
            repaint();
            // A full repaint covers the axis labels too, so the partial repaint below is skipped.
            return;
        }
    }

    // The axis labels follow the times: repainted, beside the plot only, when their text moved.
    if (changed && axisLabelTexts() != axisLabelsShown)
    {
        const auto s = uiScale;
        repaint (juce::Rectangle<int> (0, graphArea.getY() - (int) (10.0f * s), graphArea.getX(), graphArea.getHeight() + (int) (20.0f * s)));
        repaint (juce::Rectangle<int> (0, graphArea.getBottom() + 1, getWidth(), (int) (35.0f * s)));
    }
}

juce::StringArray PerformanceComponent::axisLabelTexts()
{
    float xMin = -1.0f, yMin = -1.0f, xMax = 1.0f, yMax = 1.0f;
    // Mapping the plot's corners (-1, -1) and (1, 1) gives the axis ends.
    toAxisValues (xMin, yMin);
    toAxisValues (xMax, yMax);

    // Times below a hundredth of a millisecond still read as numbers, not as 0.0: at least two
    // significant digits (the call times' axis reaches down to microseconds).
    auto ms = [] (float v)
    {
        if (v >= 10.0f)
            return juce::String (v, 1);

        if (v >= 0.1f)
            return juce::String (v, 2);

        // Example: 0.0034 gives ceil(2.47) + 1 = 4 decimals, "0.0034"; 0.00012 gives 5 decimals,
        // "0.00012". Zero or below falls back to 4.
        return juce::String (v, v > 0.0f ? std::max (4, (int) std::ceil (-std::log10 (v)) + 1) : 4);
    };
    // Order bottom y, top y, left x, right x; paint indexes the array in this order.
    return { ms (yMin), ms (yMax), juce::String ((int) xMin), juce::String ((int) xMax) };
}

//==============================================================================
void PerformanceComponent::buttonClicked (juce::Button* button)
{
    if (button == &callTimesToggle)
        showCallTimes (callTimesToggle.getToggleState());
    else if (button == &storeButton)
        storeLiveCurves();
}

void PerformanceComponent::showCallTimes (bool shouldShow)
{
    if (shouldShow == showsCallTimes())
        return;

    {
        // The stored graphs trade places and the flag flips inside the pause's scope, so both
        // change together.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const auto entering = otherStoredGraphs;
        swapStoredGraphs (otherStoredGraphs, entering);
        callTimesShown = shouldShow;
    }

    // After the pause, the curves are recomputed for the display now shown.
    curvesChanged();
    repaint();
}

void PerformanceComponent::resized()
{
    const auto s = uiScale;
    updateGraphArea();

    // One row per slot inside the plot, under "Store": the allocations, then the real-time
    // figures. The band above the plot belongs to the slots' lines and the plug-in names.
    for (int slot = 0; slot < 2; ++slot)
    {
        // At scale 1, slot 1's row starts 26 px below the plot's top and slot 2's at 44 px.
        const int y = (int) ((float) graphArea.getY() + (26.0f + 18.0f * (float) slot) * s);
        allocationLabels[slot].setBounds ((int) ((float) graphArea.getX() + 5.0f * s), y, (int) (230.0f * s), (int) (16.0f * s));
        int x = allocationLabels[slot].getRight();

        for (int figure = 0; figure < numRealtimeFigures; ++figure)
        {
            // At scale 1 a row is 230 + 3 × 105 + 135 + 150 = 830 px wide.
            const int width = (int) ((figure == worstCaseFigure ? 150.0f : figure == contextSwitchesFigure ? 135.0f : 105.0f) * s);
            realtimeLabels[slot][figure].setBounds (x, y, width, (int) (16.0f * s));
            x += width;
        }
    }
    storeButton.setBounds (getStoreButtonArea());
    callTimesToggle.setBounds (storeButton.getRight() + (int) (10.0f * s), storeButton.getY() - (int) (2.0f * s),
                               (int) (100.0f * s), storeButton.getHeight() + (int) (4.0f * s));
    // Fixed 200 × 300 px, not scaled, at the plot's top right.
    storedGraphsList.setBounds (graphArea.getRight() - 200, graphArea.getY() + 5, 200, 300);
    openGLGraph->setBounds (graphArea);
}

void PerformanceComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    if (! paintBackground (g) || ! paintFrame (g))
        return;

    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    // Recorded here so refreshFromEngines can tell when the texts would move.
    axisLabelsShown = axisLabelTexts();
    const auto& labels = axisLabelsShown;

    g.setColour (textColour);

    auto text = [&] (const juce::String& t, float x, float y, float w)
    {
        g.drawText (t, juce::Rectangle<float> (x, y, w, 20.0f * s).toNearestInt(), juce::Justification::centred, true);
    };

    text (labels[0], area.getX() - 50.0f * s, area.getBottom() - 6.0f * s, 50.0f * s);
    text (labels[1], area.getX() - 50.0f * s, area.getY() - 6.0f * s, 50.0f * s);
    // The call-time display shows its decade values instead of the "ms" caption.
    if (showsCallTimes())
        paintCallTimeDecades (g);
    else
        text ("ms", area.getX() - 50.0f * s, area.getCentreY() - 6.0f * s, 50.0f * s);

    text (labels[2], area.getX() - 25.0f * s, area.getBottom() + 10.0f * s, 50.0f * s);
    text (labels[3], area.getRight() - 25.0f * s, area.getBottom() + 10.0f * s, 50.0f * s);
    text ("Buffer size", area.getCentreX() - 30.0f * s, area.getBottom() + 10.0f * s, 60.0f * s);

    // Draws nothing in the series display.
    paintCallTimeLabels (g);
}

void PerformanceComponent::paintCallTimeDecades (juce::Graphics& g)
{
    // Each power of ten inside the logarithmic time axis: its value at the left and a line.
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    float bottomX = -1.0f, bottomMs = -1.0f, topX = 1.0f, topMs = 1.0f;
    toAxisValues (bottomX, bottomMs);
    toAxisValues (topX, topMs);

    // Written as negations so NaN also returns; a non-positive bottom has no logarithm.
    if (! (bottomMs > 0.0f) || ! (topMs > bottomMs))
        return;

    const auto axes = getCallTimeAxes();

    // Example: 0.01 … 42.7 ms gives decades -2 to 1, that is 0.01, 0.1, 1 and 10 ms.
    for (int decade = (int) std::ceil (std::log10 (bottomMs)); decade <= (int) std::floor (std::log10 (topMs)); ++decade)
    {
        const double ms = std::pow (10.0, decade);
        const auto normalised = (float) axes.y.toNormalised (ms);
        // Normalised 1 is the top, hence the flip; the zoom transform keeps the lines on the
        // zoomed curves.
        const auto y = juce::Point<float> (area.getX(), area.getY() + area.getHeight() * (1.0f - normalised) * 0.5f).transformedBy (zoomTransform).y;

        // Lines within 8 px of the top or bottom are skipped, where the end labels sit.
        if (y < area.getY() + 8.0f * s || y > area.getBottom() - 8.0f * s)
            continue;

        g.setColour (gridColour);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        g.setColour (textColour);
        // Below 1 ms it uses -decade decimals, so 0.01 reads "0.01 ms".
        g.drawText (decade < 0 ? juce::String (ms, -decade) + " ms" : juce::String ((int) ms) + " ms",
                    juce::Rectangle<float> (area.getX() - 58.0f * s, y - 7.0f * s, 55.0f * s, 14.0f * s).toNearestInt(),
                    juce::Justification::centredRight, true);
    }
}

void PerformanceComponent::paintCallTimeLabels (juce::Graphics& g)
{
    if (! showsCallTimes())
        return;

    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    const auto labels = getCallTimeLabels();

    if (labels.empty())
    {
        g.setColour (textColour);
        // Shown while no shown slot has published times.
        g.drawText ("Call times: measuring", area.withSizeKeepingCentre (300.0f * s, 20.0f * s), juce::Justification::centred);
        return;
    }

    // Right-aligned just above each curve's last point (through the zoom, like the curves),
    // moved up where they would overlap the label below.
    struct Placed { juce::String text; juce::Colour colour; juce::Point<float> at; };
    std::vector<Placed> placed;

    for (const auto& label : labels)
    {
        const juce::Point<float> pixel (area.getX() + area.getWidth() * (label.point.x + 1.0f) * 0.5f,
                                        area.getY() + area.getHeight() * (1.0f - label.point.y) * 0.5f);
        placed.push_back ({ label.text, label.colour, pixel.transformedBy (zoomTransform) });
    }

    // Sorted bottom first, so each label is pushed up relative to the one placed below it.
    std::sort (placed.begin(), placed.end(), [] (const Placed& a, const Placed& b) { return a.at.y > b.at.y; });
    const float lineHeight = 14.0f * s;
    float limit = std::numeric_limits<float>::max();

    g.saveState();
    g.reduceClipRegion (graphArea);
    g.setFont (12.0f * s);

    // Never over the figures' rows at the top of the plot: a label there goes under them.
    float ceiling = area.getY();

    for (const auto& row : allocationLabels)
        if (row.isVisible())
            ceiling = std::max (ceiling, (float) row.getBottom() + 2.0f * s);

    for (auto& label : placed)
    {
        // limit is the top of the previous box. Example with 14 px lines: points at y 300 and 295
        // give boxes 284–298 and 270–284.
        float bottom = std::min (label.at.y - 2.0f * s, limit);

        // A label that would reach into the figure rows is pinned just under them, even if that
        // overlaps another pinned label.
        if (bottom - lineHeight < ceiling)
            bottom = ceiling + lineHeight;

        limit = bottom - lineHeight;
        // 160 px wide, right edge 8 px left of the point or of the plot's right edge, whichever is
        // further left.
        const auto box = juce::Rectangle<float> (std::min (label.at.x, area.getRight()) - 8.0f * s - 160.0f * s, bottom - lineHeight,
                                                 160.0f * s, lineHeight);
        g.setColour (label.colour);
        g.drawText (label.text, box, juce::Justification::centredRight, false);
    }

    g.restoreState();
}
