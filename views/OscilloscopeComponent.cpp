/*
 * Drives the oscilloscope tab: the constructor builds the offset, level and frequency sliders and
 * the time/waveshape switch, the sliders write the sine's level and period count to every live
 * engine and to the settings, and the render thread asks calculateCurves for each source's curves.
 * Those curves are cached per source under curveComputationLock, keyed by engine, block counter,
 * mode, offset, mid/side flag and channel count, so one engine block is computed once however many
 * frames draw it. When an engine is handed in, the offset is set to its reported latency and a 4
 * Hz timer keeps it there until the user moves the offset slider. Fields the render thread reads
 * (mode, offset, graph area) change only inside an OpenGLGraph::ScopedPause.
 */
#include "views/OscilloscopeComponent.h"
#include "views/SwitchIcons.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"
#include "analysis/SinePeriods.h"
#include "measurements/ScopeMeasurement.h"
#include "render/OpenGLGraph.h"
#include "settings/AppProperties.h"
#include "settings/SettingsKeys.h"

#include <cmath>

//==============================================================================
OscilloscopeComponent::OscilloscopeComponent()
{
    // Hidden (a child, not made visible) until the waveshape mode is chosen; its range is widened
    // to the engine's block size when an engine arrives.
    offsetSlider.setName ("WaveshapeOffset");
    offsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    offsetSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 15);
    offsetSlider.setTextValueSuffix (" spl");
    offsetSlider.setNumDecimalPlacesToDisplay (0);
    offsetSlider.setRange (0.0, (double) blockSize, 0.0);
    offsetSlider.addListener (this);
    addChildComponent (offsetSlider);

    // The icons are kept as members and passed to the switch as raw pointers.
    switchOff = SwitchIcons::createOff();
    switchOn = SwitchIcons::createOn();
    modeSwitch = SwitchIcons::makeSwitch ("rampOrAttRek", switchOff.get(), switchOn.get());
    modeSwitch->addListener (this);
    addAndMakeVisible (*modeSwitch);

    displayMode = 0;

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 15);
    levelSlider.setTextValueSuffix ("dB");
    // The level is in dB and becomes an amplitude of 10^(dB/20) in sliderValueChanged, so the 0 dB
    // start is amplitude 1.
    levelSlider.setRange (-50.0, 20.0, 0.0);
    levelSlider.setNumDecimalPlacesToDisplay (2);
    // No notification while building, so construction neither writes engines nor touches the
    // settings.
    levelSlider.setValue (0.0, juce::dontSendNotification);
    levelSlider.addListener (this);
    addAndMakeVisible (levelSlider);

    setUpFrequencySlider (frequencySlider);
    frequencySlider.addListener (this);
    addAndMakeVisible (frequencySlider);

    readout.setSize (100, 12);
    readout.setFont (12.0f);
    // The readout ignores clicks so that it never takes mouse events from the graph below it.
    readout.setInterceptsMouseClicks (false, false);
    addChildComponent (readout);

    // Base-class modes used by applyModeToThreads and mixed into the content stamp.
    analysisMode = AnalysisMode::harmonic;
    signalType = SignalType::sine;

    // Called last, once all three sliders exist, since it colours them.
    applyColourScheme();
}

OscilloscopeComponent::~OscilloscopeComponent()
{
    // The timer goes first so timerCallback cannot touch the slider during teardown, then the
    // render thread is stopped before any member it reads is destroyed.
    stopTimer();
    stopRendering();
}

//==============================================================================
void OscilloscopeComponent::takeLatencyOf (const std::shared_ptr<AudioThread>& thread)
{
    {
        // A new engine may sit at the address of the one it replaced: forget what was computed.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const juce::ScopedLock sl (curveComputationLock);

        for (auto& c : computed)
            c = {};
    }

    // With no engine the cache is still cleared, but the latency following is left alone; the
    // timer stops itself once its source has gone.
    if (thread == nullptr)
        return;

    // The offset may span a whole block of the new engine.
    offsetSlider.setRange (0.0, (double) thread->blockSize, 0.0);
    offsetSlider.setNumDecimalPlacesToDisplay (0);
    latencySource = thread;
    // Following restarts with each engine handed in, even if the user had moved the offset for the
    // previous one.
    offsetFollowsLatency = true;
    setOffsetToLatency (thread->processor != nullptr ? thread->processor->getLatencySamples() : 0);
    // Polled because the reported latency can change after the engine has processed audio.
    startTimerHz (4);
}

void OscilloscopeComponent::setOffsetToLatency (int latency)
{
    // settingOffset is true only inside this scope; the synchronous notification makes
    // sliderValueChanged run within it, so the programmatic move does not switch the following off
    // as a user move would.
    const juce::ScopedValueSetter<bool> programmatic (settingOffset, true);
    offsetSlider.setValue ((double) latency, juce::sendNotificationSync);
}

void OscilloscopeComponent::timerCallback()
{
    auto source = latencySource.lock();

    // Stops once the engine is gone or the user has taken over the offset; only takeLatencyOf
    // starts it again.
    if (source == nullptr || ! offsetFollowsLatency)
    {
        stopTimer();
        return;
    }

    const int latency = source->processor != nullptr ? source->processor->getLatencySamples() : 0;

    // Set only on a change, so a steady latency costs no notification and no render pause.
    if (latency != (int) offsetSlider.getValue())
        setOffsetToLatency (latency);
}

void OscilloscopeComponent::engineChanged (const std::shared_ptr<AudioThread>& thread)
{
    takeLatencyOf (thread);
}

void OscilloscopeComponent::setUpFrequencySlider (juce::Slider& slider)
{
    // 632 Hz in the middle of the track.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 15);
    slider.setTextValueSuffix ("Hz");
    slider.setRange (20.0, 20000.0, 0.0);
    // JUCE maps a value to a track proportion of ((v − 20) / 19980)^skew; solving for 632 Hz at
    // 0.5 gives skew = ln 0.5 / ln (612 / 19980) ≈ 0.199.
    slider.setSkewFactor (std::log (0.5) / std::log ((632.0 - 20.0) / (20000.0 - 20.0)), false);
    slider.setNumDecimalPlacesToDisplay (1);
    slider.setValue (1000.0, juce::dontSendNotification);
}

double OscilloscopeComponent::applyTestFrequency (ParentTabComponent& view, juce::Slider& slider)
{
    const double rate = view.sampleRate;
    const int length = view.blockSize;

    // Whole periods per block, below Nyquist, and never below the slider's lowest frequency.
    const double chosen = slider.getValue();
    // The chosen frequency becomes a whole number of periods per block, so the sine repeats
    // seamlessly from one block to the next.
    int periods = SinePeriods::forFrequency (chosen, rate, length);

    // Adds periods until the frequency reaches the slider's minimum, bounded by the cap
    // SinePeriods::clamp gives for this block length.
    while (SinePeriods::toFrequency (periods, rate, length) < slider.getMinimum()
            && periods < SinePeriods::clamp (length, length))
        ++periods;

    const double played = SinePeriods::toFrequency (periods, rate, length);
    // Shows what actually plays; no notification, so this does not re-enter sliderValueChanged.
    slider.setValue (played, juce::dontSendNotification);

    for (auto& thread : view.getLiveThreads())
    {
        if (thread != nullptr)
        {
            // The period count and the notch filter change together under the engine's result
            // lock.
            const juce::ScopedLock sl (thread->resultLock);
            thread->numOfSinePeriods = periods;
            thread->updateNotchFilter();
        }
    }

    // The settings keep the period count rather than the frequency.
    getAppProperties().getUserSettings()->setValue (SettingsKeys::numOfSinePeriods, periods);

    // The chosen frequency, not the snapped one, so that another rate or block length snaps
    // from what the user asked for; raised to what plays when the minimum lifted it.
    return played > chosen ? played : chosen;
}

void OscilloscopeComponent::updateControlsFromThread()
{
    // Only the first live engine is read: the loop returns after it.
    for (auto& thread : getLiveThreads())
    {
        if (thread != nullptr)
        {
            // The tiny addend keeps log10 away from zero; silence reads as −300 dB, which the
            // slider clamps to its −50 dB floor.
            levelSlider.setValue (20.0 * std::log10 (thread->harmonicAmplitude.load() + 1e-15), juce::dontSendNotification);
            // Periods × rate / block length: 1365 periods at 48000 Hz over 65536 samples show ≈
            // 999.8 Hz.
            frequencySlider.setValue ((double) ((float) thread->getSinePeriods() * sampleRate) / (double) blockSize,
                                      juce::dontSendNotification);
            return;
        }
    }
}

int OscilloscopeComponent::getNumPoints (AudioThread* thread)
{
    // One point per sample of the block; no engine means no points.
    return thread == nullptr ? 0 : thread->blockSize;
}

void OscilloscopeComponent::computeInto (Computed& c, AudioThread& thread, int numCurves, int mode, int offset)
{
    // The vector only grows; entries past numCurves are stale, so callers read only the first
    // numCurves.
    if ((int) c.curves.size() < numCurves)
        c.curves.resize ((size_t) numCurves);

    for (int channel = 0; channel < numCurves; ++channel)
    {
        // The same curves the measurer writes for the two modes.
        if (mode == 1)
            WaveshapeMeasurement::computeCurve (thread, channel, offset, workspace, workCurve);
        else
            ScopeMeasurement::computeCurve (thread, channel, workCurve);

        auto& curve = c.curves[(size_t) channel];
        // copyCurve copies the computed points straight into the drawn point vector.
        copyCurve (workCurve, curve);
    }
}

ParentTabComponent::Curves& OscilloscopeComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    // Held throughout, because the cache, workspace and work curve are shared by every call.
    const juce::ScopedLock sl (curveComputationLock);

    if (thread == nullptr)
    {
        numCurves = 0;
        return currentCurves;
    }

    // The count comes from the processor; with zero or fewer drawn channels the call returns with
    // numCurves 0, so nothing is drawn.
    numCurves = Measurement::getNumDrawnChannels (thread->processor);

    if (numCurves <= 0)
        return currentCurves;

    const auto threads = getLiveThreads();
    size_t source = 0;

    // Finds which of the three sources this engine is by pointer; an engine that is not live
    // leaves source equal to the array size.
    while (source < threads.size() && threads[source].get() != thread)
        ++source;

    // Read before the buffers: a block that lands while they are read is computed again next time.
    const auto block = thread->blocksProcessed.load();
    // Mode, offset and mid/side flag are read once, so one computation uses a consistent set and
    // stores exactly what it used.
    const int mode = displayMode.load();
    const int offset = offsetSamples.load();
    const bool midSide = thread->midSide.load();

    // An engine that is not live is computed into a temporary and moved into currentCurves,
    // without caching.
    if (source >= threads.size())
    {
        Computed once;
        computeInto (once, *thread, numCurves, mode, offset);
        currentCurves = std::move (once.curves);
        return currentCurves;
    }

    auto& c = computed[source];

    // Every key must match; a changed offset, mode, mid/side flag or channel count forces a new
    // computation of the same block.
    if (c.engine == thread && c.block == block && c.mode == mode && c.offset == offset
         && c.midSide == midSide && c.numCurves == numCurves)
    {
        // Counts reuses for getNumReusedComputations.
        ++reusedComputations;
        return c.curves;
    }

    computeInto (c, *thread, numCurves, mode, offset);
    // Keys are written only after the computation, with the block counter read before it, so a
    // block that arrived meanwhile fails the next comparison.
    c.engine = thread;
    c.block = block;
    c.mode = mode;
    c.offset = offset;
    c.midSide = midSide;
    c.numCurves = numCurves;
    return c.curves;
}

void OscilloscopeComponent::toAxisValues (float& x, float& y)
{
    // The waveshape's horizontal axis is the input sample value, not time.
    if (displayMode.load() == 1)
        analysis::ScopeCurves::waveshapeAxes().toAxisValues (x, y);
    else
        analysis::ScopeCurves::timeAxes (blockSize, sampleRate).toAxisValues (x, y);
}

void OscilloscopeComponent::applyColourScheme()
{
    // Text colour follows the scheme, and the track colours change only on a white background.
    setSliderColours ({ &offsetSlider, &levelSlider, &frequencySlider });
    readout.setColour (juce::Label::textColourId, textColour);
    repaint();
}

//==============================================================================
void OscilloscopeComponent::buttonClicked (juce::Button* button)
{
    // The mode switch is the only button this view listens to.
    if (button != modeSwitch.get())
        return;

    {
        // Under the pause, so no frame is drawn with the new mode but the old offset slider state;
        // the mode is a cache key, so the next frame recomputes.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        displayMode = modeSwitch->getToggleState() ? 1 : 0;
        offsetSlider.setVisible (displayMode.load() == 1);
    }

    // The axis labels and grid depend on the mode.
    repaint();
}

void OscilloscopeComponent::sliderValueChanged (juce::Slider* slider)
{
    auto& settings = *getAppProperties().getUserSettings();

    if (slider == &offsetSlider)
    {
        // Any move outside setOffsetToLatency is the user's: from then on the offset no longer
        // follows the latency.
        if (! settingOffset)
            offsetFollowsLatency = false;

        // The render thread reads offsetSamples, hence the pause; the value is truncated to whole
        // samples.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        offsetSamples = (int) offsetSlider.getValue();
        return;
    }

    if (slider == &levelSlider)
    {
        // For example −20 dB gives every live engine an amplitude of 0.1; the settings keep the dB
        // value.
        const auto dB = levelSlider.getValue();

        for (auto& thread : getLiveThreads())
            if (thread != nullptr)
                thread->harmonicAmplitude = std::pow (10.0, 0.05 * dB);

        settings.setValue (SettingsKeys::harmSigAmp, dB);
        return;
    }

    if (slider != &frequencySlider)
        return;

    // The callback gets the chosen frequency (raised to the minimum if needed), not the snapped
    // one.
    const auto frequency = applyTestFrequency (*this, frequencySlider);

    if (onTestFrequencyChosen != nullptr)
        onTestFrequencyChosen (frequency);
}

void OscilloscopeComponent::mouseMove (const juce::MouseEvent& e)
{
    // Rounded to whole pixels by localPoint and kept for the readout that paint computes.
    const auto p = localPoint (e, e.position);
    mouseX = p.x;
    mouseY = p.y;
}

//==============================================================================
void OscilloscopeComponent::resized()
{
    const auto s = uiScale;
    // The switch is placed from the right edge, 100 scaled pixels in; the frequency slider sits to
    // its left with room for its text box.
    const int switchX = (int) ((float) getWidth() - 100.0f * s);
    const int switchY = (int) (5.0f * s);
    modeSwitch->setBounds (switchX, switchY, (int) (40.0f * s), (int) (18.0f * s));

    const int switchHeight = modeSwitch->getHeight();
    const int sliderW = (int) ((float) sliderWidth * s);
    const int textBoxW = (int) ((float) sliderTextBoxWidth * s);

    frequencySlider.setBounds ((int) ((float) switchX - (float) sliderTextBoxWidth * s - (float) (sliderWidth + 5) * s),
                               switchY, sliderW, switchHeight);
    // The level slider lies under the frequency slider, and the offset slider to the right of it.
    levelSlider.setBounds (frequencySlider.getX(), modeSwitch->getBottom() + 5, sliderW, switchHeight);
    offsetSlider.setBounds ((int) ((float) levelSlider.getRight() + 5.0f * s), (int) ((float) modeSwitch->getBottom() + 5.0f * s),
                            sliderW, switchHeight);

    // The text boxes are rebuilt because their width and height scale with the UI.
    for (auto* slider : { &offsetSlider, &levelSlider, &frequencySlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxW, switchHeight);

    // The graph area is renewed under a pause before the GL graph takes it as its bounds.
    updateGraphArea();
    openGLGraph->setBounds (graphArea);
}

void OscilloscopeComponent::paint (juce::Graphics& g)
{
    // paintLock is the lock suspendDrawing takes to clear active, so a paint never sees that flag
    // change midway.
    const juce::ScopedLock sl (paintLock);

    // While suspended not even the background is painted.
    if (! active)
        return;

    const auto s = uiScale;
    g.fillAll (backgroundColour);
    g.setColour (gridColour);
    g.setFont (11.0f * s);
    g.drawHorizontalLine (graphArea.getY(), (float) graphArea.getX(), (float) graphArea.getRight());
    g.drawHorizontalLine (graphArea.getBottom(), (float) graphArea.getX(), (float) graphArea.getRight());
    g.drawVerticalLine (graphArea.getX(), (float) graphArea.getY(), (float) graphArea.getBottom());
    g.drawVerticalLine (graphArea.getRight(), (float) graphArea.getY(), (float) graphArea.getBottom());

    g.setColour (textColour);
    const auto& sw = *modeSwitch;
    // The two mode names sit left and right of the switch, 45 scaled pixels wide each.
    g.drawText ("Time", juce::Rectangle<float> ((float) sw.getX() - 45.0f * s, (float) sw.getY(), 45.0f * s, (float) sw.getHeight()).toType<int>(),
                juce::Justification::centred, true);
    g.drawText ("WaveSh.", juce::Rectangle<float> ((float) sw.getRight(), (float) sw.getY(), 45.0f * s, (float) sw.getHeight()).toType<int>(),
                juce::Justification::centred, true);

    // Without an engine only the frame and a prompt are shown, with no grid or readout.
    if (! hasLiveThread())
    {
        g.drawText ("Please load a plugin to start with the analysis", graphArea, juce::Justification::centred, true);
        return;
    }

    const bool waveshape = displayMode.load() == 1;
    const auto area = graphArea.toFloat();
    // The plot's corners (−1, −1) and (1, 1) are turned into axis values: xmin and ymin at the
    // lower left, xmax and ymax at the upper right.
    float xmin = -1.0f, ymin = -1.0f, xmax = 1.0f, ymax = 1.0f;
    toAxisValues (xmin, ymin);
    toAxisValues (xmax, ymax);

    // The readout follows on the message thread, never from inside paint.
    {
        // The posted calls do nothing if the view has been deleted by the time they run.
        juce::Component::SafePointer<OscilloscopeComponent> self (this);
        const auto mouse = getMouseXYRelative();
        const bool inside = mouse.x >= graphArea.getX() && mouse.x < graphArea.getRight()
                             && mouse.y >= graphArea.getY() && mouse.y < graphArea.getBottom();

        // No readout outside the plot or in waveshape mode.
        if (! inside || waveshape)
        {
            juce::MessageManager::callAsync ([self] { if (self != nullptr) self->readout.setVisible (false); });
        }
        else
        {
            // Undoing the zoom maps the mouse onto the unzoomed plot, then interpolates linearly:
            // a mouse at the plot's horizontal centre reads (xmin + xmax) / 2, and the top edge
            // reads ymax.
            const auto unzoomed = juce::Point<float> (mouseX, mouseY).transformedBy (zoomTransform.inverted());
            const float time = xmin + (xmax - xmin) * (unzoomed.x - area.getX()) / area.getWidth();
            const float level = ymax + (ymin - ymax) * (unzoomed.y - area.getY()) / area.getHeight();
            const auto text = juce::String (time, 2) + " mss/" + juce::String (level, 3);
            // The label is placed 60 pixels left of the mouse and 12 above it.
            const int x = (int) mouseX - 60, y = (int) mouseY - 12;

            juce::MessageManager::callAsync ([self, text, x, y]
            {
                if (self == nullptr)
                    return;

                self->readout.setTopLeftPosition (x, y);
                self->readout.setVisible (true);
                self->readout.setText (text, juce::dontSendNotification);
            });
        }
    }

    // Nine grid positions at eighths of the unzoomed plot are moved by the zoom, so labels keep
    // their values and slide with the zoom.
    for (int i = 0; i <= 8; ++i)
    {
        const float f = (float) i * 0.125f;
        const auto p = juce::Point<float> (area.getX() + f * area.getWidth(), area.getY() + f * area.getHeight()).transformedBy (zoomTransform);

        // Labels and lines are drawn only for positions still inside the plot after zooming.
        if (p.x >= area.getX() && p.x <= area.getRight())
        {
            const auto label = waveshape ? juce::String (ymin + (ymax - ymin) * f, 1)
                                         : juce::String (xmin + (xmax - xmin) * f, 2) + " ms";
            const float top = area.getBottom() + (waveshape ? 3.0f : 10.0f) * s;
            g.drawText (label, juce::Rectangle<float> (p.x - 30.0f * s, top, 60.0f * s, 11.0f * s).toType<int>(),
                        juce::Justification::centred, true);

            // Only the seven inner lines; the edges are the frame drawn above.
            if (i >= 1 && i <= 7)
                g.drawVerticalLine ((int) p.x, area.getY(), area.getBottom());
        }

        if (p.y >= area.getY() && p.y <= area.getBottom())
        {
            // Row labels run from ymax at the top down to ymin at the bottom.
            g.drawText (juce::String (ymax + (ymin - ymax) * f, 1),
                        juce::Rectangle<float> (area.getX() - 63.0f * s, p.y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                        juce::Justification::centredRight, true);

            if (i >= 1 && i <= 7)
                g.drawHorizontalLine ((int) p.y, area.getX(), area.getRight());
        }
    }
}
