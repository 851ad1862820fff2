/*
 * Drives the dynamics tab, where a switch picks a stepped-level ramp or attack/release bursts,
 * each with its own controls, axes and stored graphs. Edited values are held to the engine's
 * limits, saved to the user settings and pushed to every live engine under an
 * OpenGLGraph::ScopedPause. Curves come from the routines the measurements use; burst curves are
 * cached per source slot, keyed on engine, block counter, channel count, latency and the six burst
 * parameters, so paints between blocks reuse them, and curveComputationLock guards all curve
 * buffers. paint draws captions, zoomed axis labels and, for the ramp, each engine's level marker,
 * which refreshFigures compares to decide when to repaint.
 */
#include "views/DynamicsComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "views/SwitchIcons.h"
#include "analysis/DynamicsCurves.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"
#include "measurements/AttackReleaseMeasurement.h"
#include "measurements/DynamicsRampMeasurement.h"
#include "render/OpenGLGraph.h"
#include "settings/AppProperties.h"
#include "settings/SettingsKeys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
    // Three durations then three levels, the order of burstLabelList; burstText's index < 3 test
    // and the loops over six values rely on it.
    const char* burstKeys[] = { SettingsKeys::attRelT1, SettingsKeys::attRelT2, SettingsKeys::attRelT3,
                                SettingsKeys::attRelDB1, SettingsKeys::attRelDB2, SettingsKeys::attRelDB3 };

    juce::String burstText (int index, float value)
    {
        // Index 0 with 1.5 gives "1.50 s"; index 4 with −20 gives "-20.00 dB".
        return juce::String (value, 2) + (index < 3 ? " s" : " dB");
    }
}

//==============================================================================
DynamicsComponent::DynamicsComponent()
    : burstLabelList { &t1Label, &t2Label, &t3Label, &dB1Label, &dB2Label, &dB3Label }
{
    // Starts as the ramp; buttonClicked switches both fields with the mode switch.
    analysisMode = AnalysisMode::dynamics;
    signalType = SignalType::steppedLevel;

    auto& settings = *getAppProperties().getUserSettings();

    switchOff = SwitchIcons::createOff();
    switchOn = SwitchIcons::createOn();
    modeSwitch = SwitchIcons::makeSwitch ("rampOrAttRek", switchOff.get(), switchOn.get());
    modeSwitch->addListener (this);
    addAndMakeVisible (*modeSwitch);

    // The range: of slot 1's engine if there is one, else as stored; one the engine could not
    // hold is shown as it will be held.
    float min = (float) settings.getDoubleValue (SettingsKeys::dynamicResponseMin, -100.0);
    float max = (float) settings.getDoubleValue (SettingsKeys::dynamicResponseMax, 0.0);
    float step = (float) settings.getDoubleValue (SettingsKeys::dynamicResponseStep, 1.0);

    // Slot 1's engine overrides the stored range only while it is still alive.
    if (auto first = firstSlotThread.lock())
    {
        min = first->dynamicResponseMin.load();
        max = first->dynamicResponseMax.load();
        step = first->dynamicResponseStep.load();
    }

    // limitRange may pull the values in place to what the engine holds; a false return means no
    // usable range, and −100 to 0 dB in 1 dB steps is shown instead.
    if (! analysis::DynamicsCurves::limitRange (min, max, step))
    {
        min = -100.0f;
        max = 0.0f;
        step = 1.0f;
    }

    setRangeLabels (min, max, step);

    for (auto* label : { &minLabel, &maxLabel, &stepLabel })
    {
        label->setEditable (true, false, false);
        label->setJustificationType (juce::Justification::centred);
        label->addListener (this);
        addAndMakeVisible (label);
    }

    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    storeButton.addListener (this);
    addAndMakeVisible (storeButton);

    setUpStoredGraphsList();

    OscilloscopeComponent::setUpFrequencySlider (frequencySlider);
    frequencySlider.addListener (this);
    addAndMakeVisible (frequencySlider);

    float times[3], levels[3];
    // Read in burstKeys order: bursts of 1 s at −20 dB, 2 s at 0 dB and 1 s at −20 dB.
    const float defaults[] = { 1.0f, 2.0f, 1.0f, -20.0f, 0.0f, -20.0f };

    for (int i = 0; i < 3; ++i)
    {
        times[i] = (float) settings.getDoubleValue (burstKeys[i], defaults[i]);
        levels[i] = (float) settings.getDoubleValue (burstKeys[i + 3], defaults[i + 3]);
    }

    // Stored values are held to the engine's limits before they become this component's state and
    // label text.
    analysis::DynamicsCurves::limitBursts (times, levels);
    t1 = times[0]; t2 = times[1]; t3 = times[2];
    dB1 = levels[0]; dB2 = levels[1]; dB3 = levels[2];
    showBurstLabels();

    for (auto* label : burstLabelList)
    {
        label->setEditable (true, false, false);
        label->addListener (this);
        // Added hidden: the burst labels show only once the switch selects bursts.
        addChildComponent (label);
    }

    fillStepTimeBox();
    // The notification is asynchronous, so it reaches comboBoxChanged even though the listener is
    // added on the next line, and sets each live engine's holdLength from item 4.
    stepTimeBox.setSelectedId (4, juce::sendNotificationAsync);
    stepTimeBox.addListener (this);
    addAndMakeVisible (stepTimeBox);

    applyColourScheme();
}

DynamicsComponent::~DynamicsComponent()
{
    // Rendering stops before any member the graph may read is destroyed.
    stopRendering();
}

//==============================================================================
void DynamicsComponent::forgetComputedBursts()
{
    // A new engine may sit at the address of the one it replaced.
    OpenGLGraph::ScopedPause pause (*openGLGraph);
    // The pause keeps the graph from drawing while the caches are reset; the lock keeps
    // calculateCurves from reading them meanwhile.
    const juce::ScopedLock sl (curveComputationLock);

    // Resetting each entry clears its engine pointer, so the next lookup misses even for a new
    // engine at the old address.
    for (auto& c : computedBursts)
        c = {};
}

void DynamicsComponent::engineChanged (const std::shared_ptr<AudioThread>&)
{
    forgetComputedBursts();
}

int DynamicsComponent::getHoldBlocksPerItem() const noexcept
{
    return analysis::DynamicsCurves::holdBlocksPerItem (sampleRate);
}

void DynamicsComponent::fillStepTimeBox()
{
    // Item k holds k·m blocks; with m = 4, 4096-sample blocks and 48 kHz, item 1 reads "0.3 s" and
    // item 4 "1.4 s".
    const int m = getHoldBlocksPerItem();

    for (int k = 1; k <= 4; ++k)
        stepTimeBox.addItem (juce::String ((double) (k * m) * blockSize / sampleRate, 1) + " s", k);
}

void DynamicsComponent::setRangeLabels (float min, float max, float step)
{
    // No notification, so setting the text never re-enters labelTextChanged.
    minLabel.setText (juce::String (min, 1), juce::dontSendNotification);
    maxLabel.setText (juce::String (max, 1), juce::dontSendNotification);
    stepLabel.setText (juce::String (step, 1), juce::dontSendNotification);
}

void DynamicsComponent::showBurstLabels()
{
    const float values[] = { t1, t2, t3, dB1, dB2, dB3 };

    for (int i = 0; i < 6; ++i)
        burstLabelList[i]->setText (burstText (i, values[i]), juce::dontSendNotification);
}

void DynamicsComponent::applyBurstParametersTo (AudioThread& thread) const
{
    thread.setAttackReleaseParameters (t1, t2, t3, dB1, dB2, dB3);
}

//==============================================================================
void DynamicsComponent::updateControlsFromThread()
{
    // Only the first live engine sets the controls; the loop returns after it.
    for (auto& thread : getLiveThreads())
    {
        if (thread == nullptr)
            continue;

        // Sine periods per block times sampleRate over blockSize: 10 periods in 4096 samples at 48
        // kHz sets about 117.19 Hz.
        frequencySlider.setValue ((double) ((float) thread->getSinePeriods() * sampleRate) / (double) blockSize,
                                  juce::dontSendNotification);

        // The items are rebuilt because their texts depend on sampleRate and blockSize.
        stepTimeBox.clear (juce::sendNotificationAsync);
        fillStepTimeBox();
        // Blocks held over blocks per item picks the item, clamped to 1..4; holdLength 12 with m =
        // 4 selects item 3, and 100 selects item 4.
        stepTimeBox.setSelectedId (juce::jlimit (1, 4, thread->holdLength.load() / getHoldBlocksPerItem()), juce::sendNotificationAsync);
        return;
    }
}

int DynamicsComponent::getNumPoints (AudioThread* thread)
{
    if (thread == nullptr)
        return 0;

    // The ramp has one point per step; a type that is neither mode has none.
    if (signalType.load() == SignalType::steppedLevel)
        return thread->dynamicResponseSteps.load();

    if (signalType.load() == SignalType::bursts)
        return AttackReleaseMeasurement::getNumPoints (*thread);

    return 0;
}

ParentTabComponent::Curves& DynamicsComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    // Guards currentCurves, workCurve and computedBursts against forgetComputedBursts and
    // concurrent callers.
    const juce::ScopedLock sl (curveComputationLock);

    if (thread == nullptr)
    {
        numCurves = 0;
        return currentCurves;
    }

    numCurves = Measurement::getNumDrawnChannels (thread->processor);

    // Only ever grows; with fewer channels later, the extra curves stay allocated and unused.
    if ((int) currentCurves.size() < numCurves)
        currentCurves.resize ((size_t) numCurves);

    const bool bursts = signalType.load() == SignalType::bursts;
    // No processor counts as zero latency.
    const int latency = thread->processor != nullptr ? thread->processor->getLatencySamples() : 0;

    if (bursts && numCurves > 0)
    {
        const auto threads = getLiveThreads();
        size_t source = 0;

        // The engine's position among the live threads is its cache slot; an engine not among them
        // takes the uncached path below.
        while (source < threads.size() && threads[source].get() != thread)
            ++source;

        if (source < threads.size())
        {
            // The ring changes only with a block; new bursts resize and clear it.
            const auto block = thread->blocksProcessed.load();
            float parameters[6];

            for (int i = 0; i < 3; ++i)
            {
                parameters[i] = thread->attackReleaseTimes[i].load();
                parameters[i + 3] = thread->attackReleaseLevels[i].load();
            }

            auto& c = computedBursts[source];

            // Every key must match; a new block, channel count, latency or any changed burst
            // parameter recomputes all channels.
            if (c.engine == thread && c.block == block && c.numCurves == numCurves && c.latency == latency
                 && std::equal (parameters, parameters + 6, c.parameters))
            {
                // Counts cache hits.
                ++reusedComputations;
                return c.curves;
            }

            if ((int) c.curves.size() < numCurves)
                c.curves.resize ((size_t) numCurves);

            for (int channel = 0; channel < numCurves; ++channel)
            {
                // Computed into workCurve, then copied into the slot's own curve, so a returned
                // slot stays as it is until that slot is recomputed.
                AttackReleaseMeasurement::computeCurve (*thread, channel, latency, workCurve);
                copyCurve (workCurve, c.curves[(size_t) channel]);
            }

            c.engine = thread;
            c.block = block;
            c.numCurves = numCurves;
            c.latency = latency;
            std::copy (parameters, parameters + 6, c.parameters);
            return c.curves;
        }
    }

    // Reached for the ramp and for bursts of an engine with no slot; currentCurves is overwritten
    // on each such call.
    for (int channel = 0; channel < numCurves; ++channel)
    {
        // The same curves the measurer writes for the two modes.
        if (bursts)
            AttackReleaseMeasurement::computeCurve (*thread, channel, latency, workCurve);
        else
            DynamicsRampMeasurement::computeCurve (*thread, channel, workCurve);

        auto& curve = currentCurves[(size_t) channel];
        copyCurve (workCurve, curve);
    }

    return currentCurves;
}

void DynamicsComponent::toAxisValues (float& x, float& y)
{
    // Maps values in place through the first live engine's axes; with none, x and y are left as
    // given. paint passes the corners −1 and 1 to get the axis limits.
    for (auto& thread : getLiveThreads())
    {
        if (thread == nullptr)
            continue;

        // The burst axes come from the three durations and the middle burst's level.
        if (signalType.load() == SignalType::bursts)
            analysis::DynamicsCurves::attackReleaseAxes (thread->attackReleaseTimes[0].load(), thread->attackReleaseTimes[1].load(),
                                                         thread->attackReleaseTimes[2].load(), thread->attackReleaseLevels[1].load())
                .toAxisValues (x, y);
        else
            analysis::DynamicsCurves::rampAxes (thread->dynamicResponseMin.load(), thread->dynamicResponseMax.load()).toAxisValues (x, y);

        return;
    }
}

void DynamicsComponent::applyColourScheme()
{
    for (auto* label : { &minLabel, &maxLabel, &stepLabel })
    {
        label->setColour (juce::Label::textColourId, textColour);
        label->setColour (juce::Label::outlineColourId, textColour);
    }

    setButtonTextColours (storeButton, gridColour);
    setSliderColours ({ &frequencySlider });

    for (auto* label : burstLabelList)
    {
        label->setColour (juce::Label::textColourId, textColour);
        label->setColour (juce::Label::outlineColourId, textColour);
    }

    stepTimeBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    stepTimeBox.setColour (juce::ComboBox::textColourId, textColour);
    stepTimeBox.setColour (juce::ComboBox::outlineColourId, textColour);
    repaint();
}

//==============================================================================
void DynamicsComponent::buttonClicked (juce::Button* button)
{
    if (button == &storeButton)
    {
        storeLiveCurves();

        return;
    }

    if (button != modeSwitch.get())
        return;

    {
        // The graph waits while the mode, the visible controls, the stored graphs and the engines
        // change.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const bool bursts = modeSwitch->getToggleState();
        // Indexes into storedSets: 0 for the ramp, 1 for bursts.
        const int previous = signalType.load() == SignalType::bursts ? 1 : 0;
        const int next = bursts ? 1 : 0;

        signalType = bursts ? SignalType::bursts : SignalType::steppedLevel;

        for (auto* c : { (juce::Component*) &minLabel, (juce::Component*) &maxLabel, (juce::Component*) &stepLabel,
                         (juce::Component*) &stepTimeBox })
            c->setVisible (! bursts);

        for (auto* label : burstLabelList)
            label->setVisible (bursts);

        // Each mode keeps its own stored graphs: their axes differ.
        if (previous != next)
            swapStoredGraphs (storedSets[previous], storedSets[next]);

        for (auto& thread : getLiveThreads())
            if (thread != nullptr)
                thread->setSignalType (signalType.load());
    }

    // Runs after the pause's scope ends, listing the now current mode's stored graphs.
    storedGraphsList.updateContent();
    repaint();
}

void DynamicsComponent::labelTextChanged (juce::Label* label)
{
    auto& settings = *getAppProperties().getUserSettings();

    if (label == &minLabel || label == &maxLabel || label == &stepLabel)
    {
        // Text that holds no number reads as 0.
        float min = (float) minLabel.getText().getDoubleValue();
        float max = (float) maxLabel.getText().getDoubleValue();
        float step = (float) stepLabel.getText().getDoubleValue();
        // Kept to tell whether limitRange changed anything, which calls for rewriting the labels.
        const float typed[] = { min, max, step };

        if (! analysis::DynamicsCurves::limitRange (min, max, step))
        {
            // Not a range: back to the one in force.
            min = -100.0f;
            max = 0.0f;
            step = 1.0f;

            // The range of the first live engine, else the defaults above.
            for (auto& thread : getLiveThreads())
            {
                if (thread != nullptr)
                {
                    min = thread->dynamicResponseMin.load();
                    max = thread->dynamicResponseMax.load();
                    step = thread->dynamicResponseStep.load();
                    break;
                }
            }

            setRangeLabels (min, max, step);
        }
        else if (min != typed[0] || max != typed[1] || step != typed[2])
        {
            // Held to what the engine can take: show what is in force.
            setRangeLabels (min, max, step);
        }

        // Saves the range in force, not the raw typed text.
        settings.setValue (SettingsKeys::dynamicResponseMin, (double) min);
        settings.setValue (SettingsKeys::dynamicResponseMax, (double) max);
        settings.setValue (SettingsKeys::dynamicResponseStep, (double) step);

        OpenGLGraph::ScopedPause pause (*openGLGraph);

        for (auto& thread : getLiveThreads())
            if (thread != nullptr)
                thread->setDynamicResponseRange (min, max, step);

        return;
    }

    int changed = -1;

    // Any other label is not this component's concern and is ignored.
    for (int i = 0; i < 6; ++i)
        if (burstLabelList[i] == label)
            changed = i;

    if (changed < 0)
        return;

    float times[] = { t1, t2, t3 }, levels[] = { dB1, dB2, dB3 };
    const float value = (float) label->getText().getDoubleValue();

    // Indices 0 to 2 are durations, 3 to 5 levels.
    if (changed < 3)
        times[changed] = value;
    else
        levels[changed - 3] = value;

    // A negative duration or a whole day cannot size the engine's ring: held to its limits.
    analysis::DynamicsCurves::limitBursts (times, levels);
    t1 = times[0]; t2 = times[1]; t3 = times[2];
    dB1 = levels[0]; dB2 = levels[1]; dB3 = levels[2];
    showBurstLabels();

    // All six are saved, since limitBursts may have changed values other than the edited one.
    const float values[] = { t1, t2, t3, dB1, dB2, dB3 };

    for (int i = 0; i < 6; ++i)
        settings.setValue (burstKeys[i], (double) values[i]);

    OpenGLGraph::ScopedPause pause (*openGLGraph);

    for (auto& thread : getLiveThreads())
        if (thread != nullptr)
            applyBurstParametersTo (*thread);
}

void DynamicsComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &frequencySlider)
        return;

    // Applies the chosen frequency and passes the value it returns to any listener.
    const auto frequency = OscilloscopeComponent::applyTestFrequency (*this, frequencySlider);

    if (onTestFrequencyChosen != nullptr)
        onTestFrequencyChosen (frequency);
}

void DynamicsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &stepTimeBox)
        return;

    const int k = stepTimeBox.getSelectedId();

    // Id 0 means no item is selected, as right after clear().
    if (k < 1)
        return;

    for (auto& thread : getLiveThreads())
        if (thread != nullptr)
            thread->holdLength = k * getHoldBlocksPerItem();
}

//==============================================================================
void DynamicsComponent::resized()
{
    // Every size is in units scaled by uiScale, laid out from the right edge.
    const auto s = uiScale;
    const float W = (float) getWidth();

    // The labels are narrow: "-100.0" and "10.00 s" fit at this size.
    for (auto* label : { &minLabel, &maxLabel, &stepLabel, &t1Label, &t2Label, &t3Label, &dB1Label, &dB2Label, &dB3Label })
        label->setFont (11.0f * s);

    updateGraphArea();

    modeSwitch->setBounds ((int) (W - 100.0f * s), (int) (5.0f * s), (int) (40.0f * s), (int) (18.0f * s));
    const int switchHeight = modeSwitch->getHeight();
    // The slider sits left of the switch, leaving room for its right-hand text box.
    frequencySlider.setBounds ((int) ((float) modeSwitch->getX() - (float) sliderTextBoxWidth * s - (float) (sliderWidth + 5) * s),
                               modeSwitch->getY(), (int) ((float) sliderWidth * s), switchHeight);
    frequencySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * s), switchHeight);

    const int rowY = (int) ((float) modeSwitch->getBottom() + 5.0f * s);
    const int rowH = (int) (20.0f * s);

    // Step, max and min run right to left 40 units apart, each 35 wide.
    stepLabel.setBounds ((int) (W - 40.0f * s), rowY, (int) (35.0f * s), rowH);
    maxLabel.setBounds ((int) ((float) stepLabel.getX() - 40.0f * s), rowY, (int) (35.0f * s), rowH);
    minLabel.setBounds ((int) ((float) maxLabel.getX() - 40.0f * s), rowY, (int) (35.0f * s), rowH);
    // The step-time box shares the slider's left edge and the range labels' row.
    stepTimeBox.setBounds (frequencySlider.getX(), minLabel.getY(), (int) (1.5 * minLabel.getWidth()), minLabel.getHeight());

    const int burstW = (int) (45.0f * s);
    // The burst labels run right to left, with gaps of 52 units before a duration and 54 before a
    // level, leaving room for the "@" paint draws between each pair.
    dB3Label.setBounds ((int) (W - 47.0f * s), rowY, burstW, rowH);
    t3Label.setBounds ((int) ((float) dB3Label.getX() - 52.0f * s), rowY, burstW, rowH);
    dB2Label.setBounds ((int) ((float) t3Label.getX() - 54.0f * s), rowY, burstW, rowH);
    t2Label.setBounds ((int) ((float) dB2Label.getX() - 52.0f * s), rowY, burstW, rowH);
    dB1Label.setBounds ((int) ((float) t2Label.getX() - 54.0f * s), rowY, burstW, rowH);
    t1Label.setBounds ((int) ((float) dB1Label.getX() - 52.0f * s), rowY, burstW, rowH);

    storeButton.setBounds (getStoreButtonArea());
    // The stored-graph list sits in the top-right of the graph area at a fixed 200×300.
    storedGraphsList.setBounds (graphArea.getRight() - 200, graphArea.getY() + 5, 200, 300);
    openGLGraph->setBounds (graphArea);
}

void DynamicsComponent::refreshFigures()
{
    // Bursts draw no markers, so there is nothing to compare.
    if (isShowingBursts())
        return;

    // The markers sit at the engines' levels, inside the plot.
    const auto threads = getLiveThreads();

    for (size_t i = 0; i < threads.size(); ++i)
    {
        // A missing engine reads as NaN; NaN never equals itself, so two NaNs are checked apart.
        const float level = threads[i] != nullptr ? threads[i]->dynamicLevel.load() : std::nanf ("");
        const bool same = (std::isnan (level) && std::isnan (markersShown[i])) || level == markersShown[i];

        if (! same)
        {
            // One changed level is enough; paint records the new levels in markersShown.
            repaint (graphArea);
            return;
        }
    }
}

void DynamicsComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    // Nothing more is drawn when the background paint declines.
    if (! paintBackground (g))
        return;

    const auto s = uiScale;
    const bool bursts = isShowingBursts();
    const auto& sw = *modeSwitch;

    g.drawText ("Ramp", juce::Rectangle<float> ((float) sw.getX() - 35.0f * s, (float) sw.getY(), 35.0f * s, (float) sw.getHeight()).toType<int>(),
                juce::Justification::centred, true);
    g.drawText ("Att/Rel", juce::Rectangle<float> ((float) sw.getRight(), (float) sw.getY(), 35.0f * s, (float) sw.getHeight()).toType<int>(),
                juce::Justification::centred, true);

    if (! bursts)
    {
        for (auto [control, text] : { std::pair<juce::Component*, const char*> { &frequencySlider, "f:" },
                                      std::pair<juce::Component*, const char*> { &stepTimeBox, "T:" } })
        {
            // Each prefix sits left of its control at 1.2 times its text width.
            const float w = g.getCurrentFont().getStringWidthFloat (text);
            g.drawText (text, juce::Rectangle<float> ((float) control->getX() - 1.2f * w, (float) control->getY(), w, (float) control->getHeight()).toType<int>(),
                        juce::Justification::centred, true);
        }

        g.drawText ("Min/Max/Step [dB]:", juce::Rectangle<float> ((float) minLabel.getX() - 100.0f * s, (float) minLabel.getY(), 100.0f * s,
                                                                  (float) minLabel.getHeight()).toType<int>(),
                    juce::Justification::centred, true);
    }
    else
    {
        // One caption for the row of three bursts, and "@" between each duration and level.
        g.drawText ("Att/Rel #1, #2, #3:", juce::Rectangle<float> ((float) t1Label.getX() - 125.0f * s, (float) t1Label.getY(), 120.0f * s,
                                                                   (float) t1Label.getHeight()).toType<int>(),
                    juce::Justification::centredRight, true);

        const juce::Label* pairs[][2] = { { &t1Label, &dB1Label }, { &t2Label, &dB2Label }, { &t3Label, &dB3Label } };

        // Each "@" is centred, 12 px wide, between a duration label's right edge and its level
        // label's left edge.
        for (auto& pair : pairs)
            g.drawText ("@", juce::Rectangle<int> ((pair[0]->getRight() + pair[1]->getX()) / 2 - 6, pair[0]->getY(), 12, pair[0]->getHeight()),
                        juce::Justification::centred, true);
    }

    if (! paintFrame (g))
        return;

    const auto area = graphArea.toFloat();
    // The inverse zoom maps each screen grid position back to the unzoomed plot, so the labels
    // give the values shown at the gridlines.
    const auto inverse = zoomTransform.inverted();
    // Turned into axis limits by toAxisValues.
    float xmin = -1.0f, ymin = -1.0f, xmax = 1.0f, ymax = 1.0f;
    toAxisValues (xmin, ymin);
    toAxisValues (xmax, ymax);

    g.setColour (gridColour);

    // Nine labels at eighths of the area; unzoomed, with x from −100 to 0 dB, i = 2 reads −75 dB.
    for (int i = 0; i <= 8; ++i)
    {
        const juce::Point<float> p (area.getX() + area.getWidth() * (float) i / 8.0f, area.getY() + area.getHeight() * (float) i / 8.0f);
        const auto u = p.transformedBy (inverse);
        const float xValue = xmin + (xmax - xmin) * (u.x - area.getX()) / area.getWidth();
        // Inverted, since the top of the area is ymax.
        const float yValue = ymax - (ymax - ymin) * (u.y - area.getY()) / area.getHeight();

        g.drawText (bursts ? juce::String (xValue, 3) + " s" : juce::String (xValue, 2) + " dB",
                    juce::Rectangle<float> (p.x - 30.0f * s, area.getBottom() + 5.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                    juce::Justification::centred, true);
        g.drawText (bursts ? juce::String (yValue, 3) : juce::String (yValue, 2) + " dB",
                    juce::Rectangle<float> (area.getX() - 63.0f * s, p.y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                    juce::Justification::centredRight, true);

        // Only the inner seven positions get gridlines; i = 0 and 8 get labels only.
        if (i >= 1 && i <= 7)
        {
            g.drawVerticalLine ((int) p.x, area.getY(), area.getBottom());
            g.drawHorizontalLine ((int) p.y, area.getX(), area.getRight());
        }
    }

    if (bursts)
        return;

    // Restores the clip and colour once the markers are drawn.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (graphArea);
    g.setColour (juce::Colour (0xffffff00));

    // The opposite of the label mapping: an axis value to the zoomed screen.
    auto place = [&] (float xValue, float yValue)
    {
        const juce::Point<float> p (area.getX() + area.getWidth() * (xValue - xmin) / (xmax - xmin),
                                    area.getBottom() - area.getHeight() * (yValue - ymin) / (ymax - ymin));
        return p.transformedBy (zoomTransform);
    };

    const float dashes[] = { 5.0f, 5.0f };
    // The diagonal where output level equals input level, from −100 dB to 0 dB.
    g.drawDashedLine (juce::Line<float> (place (-100.0f, -100.0f), place (0.0f, 0.0f)), dashes, 2, 1.0f);

    const char* marks[] = { "1", "2", "HW" };
    auto threads = getLiveThreads();

    for (size_t i = 0; i < threads.size(); ++i)
    {
        // NaN first, so refreshFigures sees a missing engine as such.
        markersShown[i] = std::nanf ("");

        if (threads[i] == nullptr)
            continue;

        const float d = threads[i]->dynamicLevel.load();
        markersShown[i] = d;
        // Each marker sits on the diagonal at its engine's level.
        const auto p = place (d, d);
        g.drawEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f, 1.0f);
        g.drawText (marks[i], juce::Rectangle<int> ((int) (p.x - 3.0f), (int) (p.y - 3.0f), 6, 6), juce::Justification::centred, true);
    }

    // The selection rectangle shows only while the left button is held.
    if (juce::ModifierKeys::currentModifiers.isLeftButtonDown())
        g.drawRect (selection, 1.0f);
}
