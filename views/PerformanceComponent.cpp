#include "views/PerformanceComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "context/UiContext.h"
#include "engine/AllocationCounter.h"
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
        allocationLabels[slot].setColour (juce::Label::textColourId, curveColour (slot * 2));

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

void PerformanceComponent::refreshFromEngines()
{
    const auto live = getLiveThreads();
    bool changed = false;

    for (size_t i = 0; i < 3; ++i)
    {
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

    allocationLabels[0].setBounds (graphArea.getX(), (int) (8.0f * s), (int) (260.0f * s), (int) (16.0f * s));
    allocationLabels[1].setBounds (allocationLabels[0].getRight() + (int) (20.0f * s), (int) (8.0f * s), (int) (260.0f * s), (int) (16.0f * s));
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
