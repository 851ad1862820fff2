#include "views/PerformanceComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "context/UiContext.h"
#include "engine/AllocationCounter.h"
#include "engine/RealtimeCallCounter.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"

PerformanceComponent::PerformanceComponent()
{
    analysisMode = AnalysisMode::performance;
    signalType = SignalType::impulse;
    timesCopy.resize ((size_t) analysis::PerformanceRange::numTimes);

    for (auto& label : allocationLabels)
    {
        label.setFont (12.0f);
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

    setUpStoredGraphsList();
    applyColourScheme();
}

PerformanceComponent::~PerformanceComponent()
{
    stopRendering();
}

//==============================================================================
analysis::PerformanceRange PerformanceComponent::getSharedRange() const
{
    // Every path drawn is on this range, so every path's times are in it.
    analysis::PerformanceRange range;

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
    return thread == nullptr ? 0 : analysis::PerformanceRange::numTimes;
}

ParentTabComponent::Curves& PerformanceComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    const juce::ScopedLock cl (curveComputationLock);
    numCurves = 0;

    if (thread == nullptr)
        return currentCurves;

    const auto range = getSharedRange();

    {
        const juce::ScopedLock sl (thread->resultLock);
        std::copy (thread->performanceTimes, thread->performanceTimes + analysis::PerformanceRange::numTimes, timesCopy.begin());
    }

    analysis::Curve curve;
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
    if (hasLiveThread())
        getSharedRange().axes (blockSize).toAxisValues (x, y);
}

void PerformanceComponent::applyColourScheme()
{
    for (int slot = 0; slot < 2; ++slot)
    {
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

    const int count = engine != nullptr ? engine->allocationsPerBlock.load() : AudioThread::notCounted;
    return prefix + (count < 0 ? juce::String ("not measured yet") : juce::String (count));
}

namespace
{
    /** The functions of one kind the plug-in called in the engine's last block. */
    juce::String functionsOfKind (const AudioThread& engine, RealtimeCallCounts::Kind kind)
    {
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
    const juce::String name (names[figure]);

    if (engine == nullptr)
        return result;

    if (figure == denormalFigure || figure == worstCaseFigure)
    {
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
            result.flagged = slowdown > ratioLimit;
            result.tooltip = "Silence after a signal runs " + juce::String (slowdown, 1) + " times as long per block"
                           + (figures.denormalAfterSeconds.has_value() ? " after " + juce::String (*figures.denormalAfterSeconds, 1) + " s" : juce::String())
                           + " with flush-to-zero off; with it on: x"
                           + (figures.denormalSlowdownWithFlushToZero.has_value() ? juce::String (*figures.denormalSlowdownWithFlushToZero, 1) : juce::String ("-"));
            return result;
        }

        const double ratio = figures.worstP99ToBudget();
        result.text = name + " " + juce::String (ratio, ratio < 0.1 ? 3 : 2) + " of budget";
        result.flagged = ratio > ratioLimit;
        juce::StringArray lines;

        for (const auto& times : figures.blockTimes)
            lines.add (juce::String (times.blockSize) + " samples: median " + juce::String (times.medianMs, 4) + " ms, p99 "
                       + juce::String (times.p99Ms, 4) + " ms, max " + juce::String (times.maxMs, 3) + " ms of "
                       + juce::String (times.budgetMs, 2) + " ms");

        result.tooltip = lines.joinIntoString ("\n");
        return result;
    }

    const int count = figure == locksFigure         ? engine->locksPerBlock.load()
                    : figure == systemCallsFigure   ? engine->systemCallsPerBlock.load()
                                                    : engine->contextSwitchesPerBlock.load();

    if (figure != contextSwitchesFigure && ! RealtimeCallCounter::isAvailable())
    {
        result.text = name + ": unavailable";
        return result;
    }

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

    for (size_t i = 0; i < 3; ++i)
    {
        // The engines of the slots audit their plug-ins for the real-time figures.
        if (i < 2 && live[i] != nullptr)
            live[i]->realtimeAuditWanted = true;

        const auto series = live[i] != nullptr ? live[i]->performanceSeriesCompleted.load() : -1;
        changed = changed || series != seriesSeen[i];
        seriesSeen[i] = series;
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        auto& label = allocationLabels[slot];
        const auto* engine = live[(size_t) slot].get();
        const int count = engine != nullptr ? engine->allocationsPerBlock.load() : -2;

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
    toAxisValues (xMin, yMin);
    toAxisValues (xMax, yMax);

    // Times below a hundredth of a millisecond still read as numbers, not as 0.0.
    auto ms = [] (float v) { return juce::String (v, v < 0.1f ? 4 : (v < 10.0f ? 2 : 1)); };
    return { ms (yMin), ms (yMax), juce::String ((int) xMin), juce::String ((int) xMax) };
}

//==============================================================================
void PerformanceComponent::buttonClicked (juce::Button* button)
{
    if (button != &storeButton)
        return;

    storeLiveCurves();
}

void PerformanceComponent::resized()
{
    const auto s = uiScale;
    updateGraphArea();

    // One row per slot: the allocations, then the real-time figures.
    for (int slot = 0; slot < 2; ++slot)
    {
        const int y = (int) ((6.0f + 20.0f * (float) slot) * s);
        allocationLabels[slot].setBounds (graphArea.getX(), y, (int) (230.0f * s), (int) (16.0f * s));
        int x = allocationLabels[slot].getRight();

        for (int figure = 0; figure < numRealtimeFigures; ++figure)
        {
            const int width = (int) ((figure == worstCaseFigure ? 150.0f : figure == contextSwitchesFigure ? 135.0f : 105.0f) * s);
            realtimeLabels[slot][figure].setBounds (x, y, width, (int) (16.0f * s));
            x += width;
        }
    }
    storeButton.setBounds (getStoreButtonArea());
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
    axisLabelsShown = axisLabelTexts();
    const auto& labels = axisLabelsShown;

    g.setColour (textColour);

    auto text = [&] (const juce::String& t, float x, float y, float w)
    {
        g.drawText (t, juce::Rectangle<float> (x, y, w, 20.0f * s).toNearestInt(), juce::Justification::centred, true);
    };

    text (labels[0], area.getX() - 50.0f * s, area.getBottom() - 6.0f * s, 50.0f * s);
    text (labels[1], area.getX() - 50.0f * s, area.getY() - 6.0f * s, 50.0f * s);
    text ("ms", area.getX() - 50.0f * s, area.getCentreY() - 6.0f * s, 50.0f * s);
    text (labels[2], area.getX() - 25.0f * s, area.getBottom() + 10.0f * s, 50.0f * s);
    text (labels[3], area.getRight() - 25.0f * s, area.getBottom() + 10.0f * s, 50.0f * s);
    text ("Buffer size", area.getCentreX() - 30.0f * s, area.getBottom() + 10.0f * s, 60.0f * s);
}
