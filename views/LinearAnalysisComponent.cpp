#include "views/LinearAnalysisComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "views/SwitchIcons.h"
#include "context/UiContext.h"
#include "settings/AppProperties.h"
#include "engine/AudioThread.h"
#include "measurements/LinearMeasurement.h"
#include "render/OpenGLGraph.h"
#include "settings/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace
{
    const double frequencyTicks[] = { 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000 };
}

//==============================================================================
LinearAnalysisComponent::LinearAnalysisComponent()
{
    analysisMode = AnalysisMode::linear;
    signalType = SignalType::impulse;

    linearRange = (float) getAppProperties().getUserSettings()->getDoubleValue (SettingsKeys::linearRange, 10.0);

    switchOff = SwitchIcons::createOff();
    switchOn = SwitchIcons::createOn();
    magPhaseSwitch = SwitchIcons::makeSwitch ("magPhase", switchOff.get(), switchOn.get());

    for (auto* toggle : { &magnitudeToggle, &phaseToggle, &irToggle })
        toggle->setRadioGroupId (1);

    magnitudeToggle.setToggleState (true, juce::dontSendNotification);

    for (juce::Button* b : { (juce::Button*) &magnitudeToggle, (juce::Button*) &phaseToggle, (juce::Button*) &irToggle,
                             (juce::Button*) magPhaseSwitch.get(), (juce::Button*) &storeButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    levelSlider.addListener (this);
    addAndMakeVisible (levelSlider);

    readout.setFont (12.0f);
    readout.setSize (100, 12);
    readout.setInterceptsMouseClicks (false, false);
    addChildComponent (readout);

    displayMode = 0;

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setRange (-50.0, 20.0, 0.0);
    levelSlider.setTextValueSuffix ("dB");
    levelSlider.setNumDecimalPlacesToDisplay (2);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * uiScale), 18);
    levelSlider.setValue (0.0, juce::dontSendNotification);

    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    setUpStoredGraphsList();
    applyColourScheme();
}

LinearAnalysisComponent::~LinearAnalysisComponent()
{
    stopRendering();
}

//==============================================================================
void LinearAnalysisComponent::updateControlsFromThread()
{
    for (auto& thread : getLiveThreads())
    {
        if (thread != nullptr)
        {
            levelSlider.setValue (20.0 * std::log10 (thread->linearAmplitude.load() + 1e-15), juce::dontSendNotification);
            return;
        }
    }
}

int LinearAnalysisComponent::getNumPoints (AudioThread* thread)
{
    if (thread == nullptr)
        return 0;

    return displayMode == 2 ? thread->blockSize : analysis::LinearCurves::getNumSpectrumPoints (thread->blockSize);
}

ParentTabComponent::Curves& LinearAnalysisComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    const juce::ScopedLock sl (curveComputationLock);

    if (thread == nullptr)
    {
        numCurves = 0;
        return currentCurves;
    }

    auto* processor = thread->processor;
    numCurves = Measurement::getNumDrawnChannels (processor);

    const auto display = displayMode == 2 ? LinearDisplay::impulseResponse
                       : displayMode == 1 ? LinearDisplay::phase : LinearDisplay::magnitude;
    const bool noise = signalType.load() == SignalType::noise;
    const int latency = processor != nullptr ? processor->getLatencySamples() : 0;

    if ((int) currentCurves.size() < numCurves)
        currentCurves.resize ((size_t) numCurves);

    for (int c = 0; c < numCurves; ++c)
    {
        // The same curve the measurer writes for this analysis.
        LinearMeasurement::computeCurve (*thread, c, display, noise, linearRange, latency, workCurve);

        auto& curve = currentCurves[(size_t) c];
        curve.resize (workCurve.size());

        for (size_t i = 0; i < workCurve.size(); ++i)
            curve[i] = { workCurve[i].x, workCurve[i].y };
    }

    return currentCurves;
}

analysis::PlotAxes LinearAnalysisComponent::getCurrentAxes() const
{
    if (displayMode == 2)
        return analysis::LinearCurves::impulseAxes (blockSize, sampleRate);

    if (phaseToggle.getToggleState())
        return analysis::LinearCurves::phaseAxes (blockSize, sampleRate);

    return analysis::LinearCurves::magnitudeAxes (blockSize, sampleRate, signalType.load() == SignalType::noise, linearRange);
}

void LinearAnalysisComponent::toAxisValues (float& x, float& y)
{
    if (hasLiveThread())
        getCurrentAxes().toAxisValues (x, y);
}

void LinearAnalysisComponent::applyColourScheme()
{
    readout.setColour (juce::Label::textColourId, textColour);
    setSliderColours ({ &levelSlider });

    const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
    setButtonTextColours (storeButton, text);

    setTickColours ({ &magnitudeToggle, &phaseToggle, &irToggle });

    repaint();
}

//==============================================================================
void LinearAnalysisComponent::buttonClicked (juce::Button* button)
{
    if (button == magPhaseSwitch.get())
    {
        {
            OpenGLGraph::ScopedPause pause (*openGLGraph);
            const bool random = magPhaseSwitch->getToggleState();
            signalType = random ? SignalType::noise : SignalType::impulse;
            levelSlider.setVisible (! random);

            for (auto& thread : getLiveThreads())
                if (thread != nullptr)
                    thread->setSignalType (signalType.load());
        }

        // The level axis changed under the mouse.
        updateReadout();
        repaint();
        return;
    }

    if (button == &storeButton)
    {
        storeLiveCurves();

        return;
    }

    const int mode = button == &magnitudeToggle ? 0 : button == &phaseToggle ? 1 : button == &irToggle ? 2 : -1;

    if (mode < 0)
        return;

    {
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const juce::ScopedLock sl (curveLock);
        auto& set = storedSets[mode];

        if (button->getToggleState())
        {
            displayMode = mode;
            showStoredGraphs (set);
        }
        else
        {
            keepStoredGraphs (set);
        }
    }

    storedGraphsList.updateContent();
    updateReadout();
    repaint();
}

void LinearAnalysisComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &levelSlider)
        return;

    const auto dB = levelSlider.getValue();

    for (auto& thread : getLiveThreads())
        if (thread != nullptr)
            thread->linearAmplitude = std::pow (10.0, 0.05 * dB);

    getAppProperties().getUserSettings()->setValue (SettingsKeys::linSigAmp, dB);
}

void LinearAnalysisComponent::followMouse (juce::Point<float> position, bool overGraph)
{
    mousePosition = position;
    mouseOverGraph = overGraph;
    updateReadout();
}

void LinearAnalysisComponent::engineChanged (const std::shared_ptr<AudioThread>&)
{
    updateReadout();
}

juce::String LinearAnalysisComponent::getReadoutText (juce::Point<float> position) const
{
    const auto area = graphArea.toFloat();

    if (displayMode == 2 || area.isEmpty() || ! area.contains (position) || ! hasLiveThread())
        return {};

    if (isOverStoredGraphRows (position))
        return {};

    // The values the axes' labels give this point: unzoomed, then on the axes in use.
    auto p = position.transformedBy (zoomTransform.inverted());
    getCurrentAxes().pixelToAxisValues (p.x, p.y, area.getX(), area.getY(), area.getWidth(), area.getHeight());

    if (displayMode == 1)
        return juce::String (p.y, 2) + " rad/" + juce::String (p.x, 1) + " Hz";

    return juce::String (p.y, 1) + " dB/" + juce::String (p.x, 1) + " Hz";
}

void LinearAnalysisComponent::updateReadout()
{
    placeReadout (readout, mouseOverGraph ? getReadoutText (mousePosition) : juce::String(), mousePosition);
}

//==============================================================================
void LinearAnalysisComponent::resized()
{
    const auto s = uiScale;
    updateGraphArea();

    magnitudeToggle.setBounds ((int) ((float) getWidth() - 132.0f * s), (int) (5.0f * s), (int) (18.0f * s), (int) (18.0f * s));
    phaseToggle.setBounds ((int) ((float) magnitudeToggle.getRight() + 32.0f * s), magnitudeToggle.getY(), (int) (18.0f * s), (int) (18.0f * s));
    irToggle.setBounds ((int) ((float) phaseToggle.getRight() + 18.0f * s), magnitudeToggle.getY(), (int) (18.0f * s), (int) (18.0f * s));

    levelSlider.setBounds ((int) ((float) magnitudeToggle.getX() - (float) sliderTextBoxWidth * s - (float) (sliderWidth + 5) * s),
                           magnitudeToggle.getY(), (int) ((float) sliderWidth * s), magnitudeToggle.getHeight());
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * s), magnitudeToggle.getHeight());

    magPhaseSwitch->setBounds (magnitudeToggle.getX() + 5, (int) ((float) magnitudeToggle.getBottom() + 3.0f * s),
                               (int) (40.0f * s), (int) (18.0f * s));
    storeButton.setBounds (getStoreButtonArea());
    storedGraphsList.setBounds (graphArea.getRight() - 200, graphArea.getY() + 5, 200, 300);
    openGLGraph->setBounds (graphArea);
}

//==============================================================================
void LinearAnalysisComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    if (! paintBackground (g))
        return;

    const auto s = uiScale;

    auto labelLeftOf = [&] (juce::Component& c, const char* text, float width, juce::Justification j)
    {
        g.drawText (text, juce::Rectangle<float> ((float) c.getX() - 30.0f * s, (float) c.getY(), width, (float) c.getHeight()).toNearestInt(), j, true);
    };

    labelLeftOf (magnitudeToggle, "Freq", 30.0f * s, juce::Justification::centred);
    labelLeftOf (phaseToggle, "Phase", 30.0f * s, juce::Justification::centred);
    g.drawText ("IR", juce::Rectangle<float> ((float) irToggle.getX() - 18.0f * s, (float) irToggle.getY(),
                                              (float) irToggle.getWidth(), (float) irToggle.getHeight()).toNearestInt(),
                juce::Justification::centred, true);
    labelLeftOf (*magPhaseSwitch, "Delta", 30.0f * s, juce::Justification::centredLeft);
    g.drawText ("Random", juce::Rectangle<float> ((float) magPhaseSwitch->getRight(), (float) magPhaseSwitch->getY(),
                                                  45.0f * s, (float) magPhaseSwitch->getHeight()).toNearestInt(),
                juce::Justification::centredLeft, true);

    if (! paintFrame (g))
        return;

    // Before the grid: the spectrum grid narrows the clip to the plot and its labels.
    paintLatencyNotes (g);

    if (displayMode == 2)
        paintImpulseGrid (g);
    else
        paintSpectrumGrid (g);
}

void LinearAnalysisComponent::paintImpulseGrid (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    const auto inverse = zoomTransform.inverted();
    const auto axes = analysis::LinearCurves::impulseAxes (blockSize, sampleRate);
    const auto timeEnd = axes.x.getHighest();

    g.setColour (gridColour);

    for (int i = 0; i <= 9; ++i)
    {
        const auto x = area.getX() + area.getWidth() * (float) i / 9.0f;
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());

        const auto unzoomedX = juce::Point<float> (x, area.getY()).transformedBy (inverse).x;
        const auto ms = timeEnd * (double) (unzoomedX - area.getX()) / (double) area.getWidth();
        g.drawText (juce::String (ms, 2) + " ms",
                    juce::Rectangle<float> (x - 30.0f * s, area.getBottom() + 10.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                    juce::Justification::centred, true);
    }

    for (int i = 0; i <= 9; ++i)
    {
        const auto y = area.getY() + area.getHeight() * (float) i / 9.0f;
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());

        const auto unzoomedY = juce::Point<float> (area.getX(), y).transformedBy (inverse).y;
        const auto value = 1.0f - 2.0f * (unzoomedY - area.getY()) / area.getHeight();
        g.drawText (juce::String (value, 1),
                    juce::Rectangle<float> (area.getX() - 63.0f * s, y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                    juce::Justification::centredRight, true);
    }
}

void LinearAnalysisComponent::paintSpectrumGrid (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    const auto inverse = zoomTransform.inverted();
    const bool phase = displayMode == 1;

    float fMin = -1.0f, unused = -1.0f, fMax = 1.0f, unused2 = 1.0f;
    toAxisValues (fMin, unused);
    toAxisValues (fMax, unused2);

    g.setColour (gridColour);

    for (auto f : frequencyTicks)
    {
        if (f > sampleRate * 0.5)
            break;

        auto x = area.getX() + area.getWidth() * (float) (std::log (f / fMin) / std::log ((double) fMax / fMin));
        x = juce::Point<float> (x, area.getY()).transformedBy (zoomTransform).x;

        if (x >= area.getX() && x < area.getRight())
        {
            g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
            g.drawText (juce::String (f, 0) + " Hz",
                        juce::Rectangle<float> (x - 30.0f * s, area.getBottom() + 5.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                        juce::Justification::centred, true);
        }
    }

    // Labels that zoom pushes out of the plot stay hidden, except in the left label margin.
    juce::RectangleList<int> clip (area.withRight ((float) getWidth()).toType<int>());
    clip.add (juce::Rectangle<float> (0.0f, area.getY() - 6.0f, area.getX(), area.getHeight() + 12.0f).toType<int>());
    g.reduceClipRegion (clip);

    const auto axes = getCurrentAxes();
    const auto top = (float) axes.y.getHighest(), bottom = (float) axes.y.getLowest();

    for (int i = 0; i <= 8; ++i)
    {
        const auto y = area.getY() + area.getHeight() * (float) i / 8.0f;
        const auto unzoomedY = juce::Point<float> (area.getX(), y).transformedBy (inverse).y;
        const auto value = top - (top - bottom) * (unzoomedY - area.getY()) / area.getHeight();

        g.drawText (phase ? juce::String (value, 2) : juce::String (value, 1) + " dB",
                    juce::Rectangle<float> (area.getX() - 63.0f * s, y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                    juce::Justification::centredRight, true);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
    }
}

//==============================================================================
void LinearAnalysisComponent::refreshFigures()
{
    // The notes follow the engines' blocks, looked at a few times a second while showing.
    updateLatencyNotes();
}

void LinearAnalysisComponent::updateLatencyNotes()
{
    const auto threads = getLiveThreads();
    const bool impulse = signalType.load() == SignalType::impulse;
    bool changed = false;

    for (size_t i = 0; i < threads.size(); ++i)
    {
        auto& state = latencyStates[i];
        const auto& thread = threads[i];
        juce::String note;

        if (thread != nullptr && impulse)
        {
            const auto blocks = thread->blocksProcessed.load();

            // One estimate per published block at most: the same block gives the same note.
            if (thread.get() == state.engine && blocks == state.blockSeen)
                continue;

            state.engine = thread.get();
            state.blockSeen = blocks;
            note = describeLatency (*thread);
        }
        else
        {
            state.engine = thread.get();
            state.blockSeen = thread != nullptr ? thread->blocksProcessed.load() : 0;
        }

        if (note != state.note)
        {
            state.note = note;
            changed = true;
        }
    }

    if (changed)
        repaint();
}

juce::String LinearAnalysisComponent::describeLatency (AudioThread& engine)
{
    auto* processor = engine.processor;

    // Another tab's engine mode leaves blocks that are no impulse response.
    if (processor == nullptr || engine.getAnalysisMode() != AnalysisMode::linear
         || engine.getSignalType() != SignalType::impulse)
        return {};

    const int reported = processor->getLatencySamples();
    const int n = engine.blockSize;
    double measured = 0.0;

    {
        const juce::ScopedLock sl (engine.resultLock);
        const double* samples = engine.outputLeft.get();

        // A silent block (a muted path, a plug-in that outputs nothing) has no delay to tell.
        if (samples == nullptr || std::none_of (samples, samples + n, [] (double v) { return v != 0.0; }))
            return {};

        // The estimate the measurer reports, from the same block the view draws.
        measured = LinearMeasurement::estimateDelay (samples, engine.getOutputSpectrum (0), n);
    }

    if (std::abs (measured - reported) <= 1.0)
        return {};

    const auto rounded = std::round (measured * 100.0) / 100.0;
    const auto measuredText = std::abs (rounded - std::round (rounded)) < 0.005 ? juce::String (juce::roundToInt (rounded))
                                                                                : juce::String (rounded, 2);
    return "Latency: reported " + juce::String (reported) + ", measured " + measuredText + " samples";
}

juce::String LinearAnalysisComponent::getLatencyNote (int source) const
{
    return latencyStates[juce::jlimit (0, 2, source)].note;
}

juce::int64 LinearAnalysisComponent::getLatencyBlockSeen (int source) const
{
    return latencyStates[juce::jlimit (0, 2, source)].blockSeen;
}

void LinearAnalysisComponent::paintLatencyNotes (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto font = g.getCurrentFont();
    auto x = (float) graphArea.getX() + 5.0f * s;
    const auto y = (float) graphArea.getBottom() + 26.0f * s;
    const auto height = 12.0f * s;

    for (int source = 0; source < 3; ++source)
    {
        const auto& note = latencyStates[source].note;

        if (note.isEmpty())
            continue;

        // A swatch of the path's curve colour says whose note it is; the text stays quiet.
        g.setColour (OpenGLGraph::colourForCurve (source, 0, analysisMode.load()));
        g.fillRect (juce::Rectangle<float> (x, y + 0.5f * height - 1.5f * s, 10.0f * s, 3.0f * s));

        const auto textX = x + 14.0f * s;
        const auto width = font.getStringWidthFloat (note) + 2.0f;
        g.setColour (textColour);
        g.drawText (note, juce::Rectangle<float> (textX, y, width, height), juce::Justification::centredLeft, false);
        x = textX + width + 20.0f * s;
    }

    g.setColour (textColour);
}
