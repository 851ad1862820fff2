/*
 * Runs the harmonic tab: single-tone THD, THD+N, aliasing or IMD figures, stepped-sweep THD with
 * aliasing or fundamental gain curves, and a 2-D long-sweep image built by a worker thread.
 * buttonClicked turns the toggles and the sweep switch into signalType and showGain, swaps the
 * stored graph set, shows the matching controls and starts or stops the worker and a 30 ms repaint
 * timer. On the render thread, calculateCurves caches each engine's spectrum curves by its block
 * count. On the message thread, the result boxes are cached per engine and block, and aliasing
 * marks are built from AliasingReadings and handed to the graph under curveLock. Sliders and
 * frequency labels write to every live engine and to the user settings.
 */
#include "views/HarmonicAnalysisComponent.h"
#include "views/Sweep2DThread.h"
#include "views/StoredGraphsListBoxModel.h"
#include "views/SwitchIcons.h"
#include "analysis/HarmonicCurves.h"
#include "analysis/Sweep2DImage.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "analysis/SinePeriods.h"
#include "measurements/HarmonicMeasurement.h"
#include "measurements/ImdMeasurement.h"
#include "measurements/Measurement.h"
#include "measurements/SteppedSweepMeasurement.h"
#include "render/OpenGLGraph.h"
#include "settings/AppProperties.h"
#include "settings/SettingsKeys.h"

#include <cmath>
#include <cstring>

namespace
{
    // Ascending: the grid loop stops at the first value above Nyquist.
    const double frequencyTicks[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000 };

    /** The number in a label's text, after an optional "f1: " or "f2: ". */
    double labelNumber (const juce::String& text)
    {
        // E.g. "f2: 22050" gives 22050; text without a number gives 0, which labelTextChanged then
        // raises to its 10 Hz floor.
        auto t = text.trim();

        if (t.startsWithIgnoreCase ("f1:") || t.startsWithIgnoreCase ("f2:"))
            t = t.substring (3).trim();

        return t.getDoubleValue();
    }

    /** Stored sets: THD single (the aliasing display's too), THD sweep, IMD single, gain sweep. */
    enum { thdSingleSet, thdSweepSet, imdSingleSet, gainSweepSet };

    /** Width of the label left of the third display toggle ("2D" or "Aliasing"), unscaled. */
    constexpr float thirdLabelWidth = 55.0f;

    /** What a result box shows for a figure that is not there. */
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x93"));
}

//==============================================================================
HarmonicAnalysisComponent::HarmonicAnalysisComponent()
{
    analysisMode = AnalysisMode::harmonic;
    signalType = SignalType::sine;

    // The worker is given this view as its owner; the destructor stops it before the view's
    // members go.
    sweep2DThread = std::make_unique<Sweep2DThread> (static_cast<Sweep2DThread::Owner&> (*this));

    switchOff = SwitchIcons::createOff();
    switchOn = SwitchIcons::createOn();
    sweepSwitch = SwitchIcons::makeSwitch ("sweep", switchOff.get(), switchOn.get());
    // Both switches draw the same pair of icons held by this view.
    logLinSwitch = SwitchIcons::makeSwitch ("sweepLogOrLin", switchOff.get(), switchOn.get());

    // One radio group: switching one on switches the others off, and each reports its change,
    // which is why buttonClicked ignores the one switched off.
    for (auto* toggle : { &thdToggle, &imdToggle, &twoDToggle, &aliasingToggle })
        toggle->setRadioGroupId (1);

    thdToggle.setToggleState (true, juce::dontSendNotification);

    // "Aliasing" shares its place with "2D": the one belongs to the single frequency, the
    // other to the sweep.
    for (juce::Button* b : { (juce::Button*) &thdToggle, (juce::Button*) &imdToggle, (juce::Button*) &aliasingToggle,
                             (juce::Button*) sweepSwitch.get(), (juce::Button*) &storeButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // The 2-D display is reached through the sweep switch; its own controls show with it.
    twoDToggle.addListener (this);
    // Added hidden: resized places it, and buttonClicked shows it only in sweep mode.
    addChildComponent (twoDToggle);
    logLinSwitch->addListener (this);
    addChildComponent (logLinSwitch.get());

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Interval 0 leaves the level continuous.
    levelSlider.setRange (-50.0, 20.0, 0.0);
    levelSlider.setTextValueSuffix ("dB");
    levelSlider.setNumDecimalPlacesToDisplay (2);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * uiScale), 18);
    levelSlider.setValue (0.0, juce::dontSendNotification);

    frequencySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    frequencySlider.setRange (20.0, 20000.0, 0.0);
    // The slider's middle sits at 632 Hz, about the geometric mean of 20 Hz and 20 kHz, so travel
    // is close to logarithmic.
    frequencySlider.setSkewFactorFromMidPoint (632.0);
    frequencySlider.setTextValueSuffix ("Hz");
    frequencySlider.setNumDecimalPlacesToDisplay (1);
    frequencySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * uiScale), 18);
    // Not sent to engines; updateControlsFromThread replaces it with the first engine's tone.
    frequencySlider.setValue (1000.0, juce::dontSendNotification);

    for (auto* slider : { &levelSlider, &frequencySlider })
    {
        slider->addListener (this);
        addAndMakeVisible (slider);
    }

    readout.setFont (12.0f);
    readout.setSize (100, 12);
    readout.setInterceptsMouseClicks (false, false);
    addChildComponent (readout);

    for (auto* label : { &f1Label, &f2Label })
    {
        // "f2: 22050" in a 45-pixel label: squeezed rather than cut.
        label->setFont (11.0f * uiScale);
        label->setMinimumHorizontalScale (0.5f);
        label->setBorderSize ({ 0, 1, 0, 1 });
        label->setEditable (true);
        label->addListener (this);
        addChildComponent (label);
    }

    // The store button was given its listener and made visible in the loop above.
    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    setUpStoredGraphsList();

    sourceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    // Hidden until the 2-D display has at least two sources to pick from.
    addChildComponent (sourceBox);

    applyColourScheme();
}

HarmonicAnalysisComponent::~HarmonicAnalysisComponent()
{
    // Stops the 2-D repaint timer before the worker is told to exit.
    stopTimer();

    // The worker reads this view; it gives up its wait for the message-manager lock as soon
    // as it is told to exit, so this cannot wait on the message thread.
    sweep2DThread->stopThread (5000);
    stopRendering();
}

//==============================================================================
void HarmonicAnalysisComponent::engineChanged (const std::shared_ptr<AudioThread>&)
{
    hideGraphInTwoD();

    // An engine that joins while "Aliasing" is shown plays an odd count too.
    if (showsAliasing())
        putEnginesOnOddPeriods();

    // An engine that brings its measured blocks (the measurer's picture) is marked at once.
    updateMarks();
}

// Called from engineChanged, which runs after an engine is added or replaced.
void HarmonicAnalysisComponent::hideGraphInTwoD()
{
    // A new engine makes the graph visible again; the 2-D image must stay uncovered.
    if (signalType.load() == SignalType::longSweep)
        openGLGraph->setVisible (false);
}

//==============================================================================
void HarmonicAnalysisComponent::updateControlsFromThread()
{
    auto threads = getLiveThreads();
    const char* fallbackNames[] = { "Plugin1", "Plugin2", "Hardware" };

    // Kept only when the box offered a choice; with one source the selection is rebuilt from
    // scratch.
    const int remembered = sourceBox.getNumItems() > 1 ? sourceBox.getSelectedId() : 0;
    sourceBox.clear (juce::dontSendNotification);

    for (size_t i = 0; i < threads.size(); ++i)
    {
        if (threads[i] == nullptr)
            continue;

        // Slot 2 is always "Hardware"; the plugin slots take their processor's name when there is
        // one.
        juce::String name = i == 2 ? juce::String ("Hardware")
                                   : threads[i]->processor != nullptr ? threads[i]->processor->getName()
                                                                      : juce::String (fallbackNames[i]);
        // Item ID is slot + 1; chooseSweep2DSource maps it back by subtracting one.
        sourceBox.addItem (name, (int) i + 1);
    }

    if (remembered != 0 && sourceBox.indexOfItemId (remembered) >= 0)
        sourceBox.setSelectedId (remembered, juce::sendNotificationAsync);
    else if (sourceBox.getNumItems() > 0 && sourceBox.getSelectedId() == 0)
        sourceBox.setSelectedItemIndex (0, juce::sendNotificationAsync);

    // Only the 2-D display with two or more sources shows the box.
    sourceBox.setVisible (signalType.load() == SignalType::longSweep && sourceBox.getNumItems() >= 2);

    // The controls follow the first live engine only: the loop returns after it.
    for (auto& thread : threads)
    {
        if (thread == nullptr)
            continue;

        // The 1e-15 keeps an amplitude of 0 from giving minus infinity (it reads −300 dB), and the
        // slider holds that at its −50 dB end.
        levelSlider.setValue (20.0 * std::log10 (thread->harmonicAmplitude.load() + 1e-15), juce::dontSendNotification);
        frequencySlider.setValue (SinePeriods::toFrequency (thread->getSinePeriods(), thread->sampleRate, thread->blockSize),
                                  juce::dontSendNotification);
        logLinSwitch->setToggleState (thread->sweep2DLogarithmic.load() == 1, juce::dontSendNotification);
        f1Label.setText ("f1: " + juce::String (thread->sweep2DStart.load(), 0), juce::dontSendNotification);
        f2Label.setText ("f2: " + juce::String (thread->sweep2DEnd.load(), 0), juce::dontSendNotification);
        return;
    }
}

int HarmonicAnalysisComponent::getNumPoints (AudioThread* thread)
{
    if (thread == nullptr)
        return 0;

    // A stepped sweep has one point per sweep frequency, counted under the engine's result lock;
    // otherwise a spectrum of the block length.
    if (signalType.load() == SignalType::steppedSine)
    {
        const juce::ScopedLock sl (thread->resultLock);
        return thread->sweepFrequencies.size();
    }

    return analysis::HarmonicCurves::getNumSpectrumPoints (thread->blockSize);
}

// Runs on the render thread under curveComputationLock; the cached spectra and workCurve are used
// only here.
ParentTabComponent::Curves& HarmonicAnalysisComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    const juce::ScopedLock sl (curveComputationLock);
    const int type = signalType.load();

    // The 2-D display draws its image, not curves.
    if (thread == nullptr || type == SignalType::longSweep)
    {
        numCurves = 0;
        return currentCurves;
    }

    const bool stepped = type == SignalType::steppedSine;
    // Gain curves only in a sweep with the IMD toggle's "Fund." choice; a single-tone IMD still
    // draws spectra.
    const bool gain = stepped && showGain.load() == 1;
    // THD over frequency comes with the aliasing over frequency, in the slot's second colour.
    numCurves = stepped && ! gain ? 2 : Measurement::getNumDrawnChannels (thread->processor);

    if (stepped)
    {
        // The engine rebuilds its frequency list only on a signal change; it takes no time
        // worth a frame, and a frame that gives up draws nothing rather than half a list.
        for (int tries = 0; thread->frequencyTableRebuilding.load(); ++tries)
        {
            if (tries >= 200)
            {
                numCurves = 0;
                return currentCurves;
            }

            juce::Thread::sleep (1);
        }
    }

    // A spectrum is the engine's latest block: unchanged until the next one is published.
    CachedSpectrum* cached = nullptr;
    juce::int64 block = 0;

    if (! stepped)
    {
        // Read before computing, so a block published while curves are built is taken on the next
        // frame.
        block = thread->blocksProcessed.load();

        for (auto& entry : spectrumCache)
            if (entry.engine == thread)
                cached = &entry;

        // A hit needs the same block, a block past 0 and the same curve count; before the first
        // block every frame recomputes.
        if (cached != nullptr && cached->block == block && block > 0 && cached->numCurves == numCurves)
            return cached->curves;

        // A new engine takes the next of three entries in turn, e.g. a fourth engine overwrites
        // the entry the first one used.
        if (cached == nullptr)
        {
            cached = &spectrumCache[nextCacheEntry];
            nextCacheEntry = (nextCacheEntry + 1) % 3;
            cached->engine = thread;
        }

        // The entry counts as stale until it is completely filled again.
        cached->block = -1;
    }

    // Stepped curves are not cached and go into currentCurves.
    auto& target = cached != nullptr ? cached->curves : currentCurves;

    if ((int) target.size() < numCurves)
        target.resize ((size_t) numCurves);

    for (int c = 0; c < numCurves; ++c)
    {
        // The same curves the measurer writes for these analyses.
        if (stepped && ! gain && c == 1)
            SteppedSweepMeasurement::computeAliasingCurve (*thread, workCurve);
        else if (stepped)
            SteppedSweepMeasurement::computeCurve (*thread, gain, gain ? c : -1, workCurve);
        else
            HarmonicMeasurement::computeCurve (*thread, c, workCurve);

        auto& curve = target[(size_t) c];
        curve.resize (workCurve.size());
        static_assert (sizeof (analysis::CurvePoint) == sizeof (juce::Point<float>));
        // Copied as raw bytes, relying on CurvePoint and Point<float> having the same layout.
        std::memcpy ((void*) curve.data(), workCurve.data(), workCurve.size() * sizeof (analysis::CurvePoint));
    }

    if (cached != nullptr)
    {
        // The block the curves came from: one published meanwhile is taken next frame.
        cached->block = block;
        cached->numCurves = numCurves;
    }

    return target;
}

analysis::PlotAxes HarmonicAnalysisComponent::getCurrentAxes() const
{
    // The gain axes apply only to a sweep showing the fundamental.
    return analysis::HarmonicCurves::axes (sampleRate, signalType.load() == SignalType::steppedSine && showGain.load() == 1);
}

void HarmonicAnalysisComponent::toAxisValues (float& x, float& y)
{
    getCurrentAxes().toAxisValues (x, y);
}

void HarmonicAnalysisComponent::applyColourScheme()
{
    readout.setColour (juce::Label::textColourId, textColour);
    setSliderColours ({ &levelSlider, &frequencySlider });

    for (auto* label : { &f1Label, &f2Label })
        label->setColour (juce::Label::textColourId, textColour);

    const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
    setButtonTextColours (storeButton, text);

    setTickColours ({ &thdToggle, &imdToggle, &twoDToggle, &aliasingToggle });

    repaint();
}

//==============================================================================
int HarmonicAnalysisComponent::currentDisplay() const
{
    const bool sweep = sweepSwitch->getToggleState();
    // showGain 1 with the sweep gives the gain sweep set, without it the IMD set; otherwise the
    // THD sweep set or the THD single set, which the aliasing display shares.
    return showGain.load() == 1 ? (sweep ? gainSweepSet : imdSingleSet) : (sweep ? thdSweepSet : thdSingleSet);
}

void HarmonicAnalysisComponent::buttonClicked (juce::Button* button)
{
    if (button == &storeButton)
    {
        storeLiveCurves();

        return;
    }

    if (button == logLinSwitch.get())
    {
        // Every live engine gets 1 for the exponential sweep and 0 for the linear one.
        for (auto& thread : getLiveThreads())
            if (thread != nullptr)
                thread->sweep2DLogarithmic = logLinSwitch->getToggleState() ? 1 : 0;

        return;
    }

    const bool displayToggle = button == &thdToggle || button == &imdToggle || button == &twoDToggle || button == &aliasingToggle;

    // Radio buttons report being switched off too; the one switched on does the work.
    if (displayToggle && ! button->getToggleState())
        return;

    // Other buttons that reach this listener do nothing here.
    if (! displayToggle && button != sweepSwitch.get())
        return;

    const bool sweep = sweepSwitch->getToggleState();

    // Single frequency has no 2-D display and the sweep no aliasing display: switching to
    // the other one leaves either for THD.
    if ((! sweep && twoDToggle.getToggleState()) || (sweep && aliasingToggle.getToggleState()))
        thdToggle.setToggleState (true, juce::dontSendNotification);

    // THD and aliasing show levels, IMD the second mode; the 2-D toggle leaves showGain as it was.
    if (thdToggle.getToggleState() || aliasingToggle.getToggleState())
        showGain = 0;
    else if (imdToggle.getToggleState())
        showGain = 1;

    const bool twoD = sweep && twoDToggle.getToggleState();
    // E.g. sweep on with "Fund." gives a stepped sine drawing gain; sweep off with IMD gives
    // SMPTE.
    const int type = twoD ? SignalType::longSweep
                   : sweep ? SignalType::steppedSine
                   : showGain.load() == 1 ? SignalType::smpte : SignalType::sine;
    const bool wasTwoD = signalType.load() == SignalType::longSweep;

    {
        // Drawing is paused so no frame sees the stored sets or the signal type half switched.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const int display = currentDisplay();

        if (display != shownSet)
        {
            // The graphs shown go back to the set they belong to, and the new display's set comes
            // out.
            swapStoredGraphs (storedSets[shownSet], storedSets[display]);
            shownSet = display;
        }

        frequencySlider.setVisible (! sweep);
        twoDToggle.setVisible (sweep);
        aliasingToggle.setVisible (! sweep);
        openGLGraph->setVisible (! twoD);
        logLinSwitch->setVisible (twoD);
        f1Label.setVisible (twoD);
        f2Label.setVisible (twoD);
        storeButton.setVisible (! twoD);
        storedGraphsList.setVisible (! twoD);

        if (! twoD)
            sourceBox.setVisible (false);

        // Engines are told only when the signal type actually changes.
        if (type != signalType.load())
        {
            signalType = type;
            applyModeToThreads();
        }
    }

    if (twoD && ! wasTwoD)
    {
        // A worker still finishing its last pass of an earlier 2-D display would end on its
        // next check; start afresh so one runs for this display.
        sweep2DThread->stopThread (5000);
        sweep2DThread->startThread();
        // Repaints the graph area about 33 times a second while the image grows.
        startTimer (30);
    }
    else if (! twoD && wasTwoD)
    {
        // Leaving 2-D: the timer stops, and the worker is told to exit and woken if it is waiting,
        // without waiting for it here.
        stopTimer();
        sweep2DThread->signalThreadShouldExit();
        sweep2DThread->notify();
    }

    // The aliasing display measures a tone on an odd number of periods.
    if (showsAliasing())
        putEnginesOnOddPeriods();

    storedGraphsList.updateContent();
    // Controls, marks and readout follow the new display.
    updateControlsFromThread();
    updateMarks();
    updateReadout();
    repaint();
}

bool HarmonicAnalysisComponent::showsAliasing() const
{
    // The aliasing toggle can stay on when sweep is switched on; only the single-frequency view
    // counts.
    return aliasingToggle.getToggleState() && ! sweepSwitch->getToggleState();
}

void HarmonicAnalysisComponent::putEnginesOnOddPeriods()
{
    bool recorded = false;

    for (auto& thread : getLiveThreads())
    {
        if (thread == nullptr)
            continue;

        // Already odd counts are left alone.
        const int periods = thread->getSinePeriods();

        if (periods % 2 == 1)
            continue;

        // The odd count next to it, the higher one unless that reaches Nyquist.
        const int odd = juce::jmax (1, periods + 1 <= SinePeriods::clamp (thread->blockSize, thread->blockSize) ? periods + 1 : periods - 1);
        EngineFactory::setSinePeriods (*thread, odd);

        // Only the first engine changed is saved and reported; if every engine was already odd,
        // nothing is.
        if (! recorded)
        {
            // Kept as a slider move keeps it, for engines made later.
            recorded = true;
            getAppProperties().getUserSettings()->setValue (SettingsKeys::numOfSinePeriods, odd);

            if (onTestFrequencyChosen != nullptr)
                onTestFrequencyChosen (SinePeriods::toFrequency (odd, thread->sampleRate, thread->blockSize));
        }
    }
}

void HarmonicAnalysisComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &levelSlider)
    {
        const auto dB = levelSlider.getValue();

        for (auto& thread : getLiveThreads())
            if (thread != nullptr)
                thread->harmonicAmplitude = std::pow (10.0, 0.05 * dB);

        getAppProperties().getUserSettings()->setValue (SettingsKeys::harmSigAmp, dB);
        return;
    }

    if (slider == &frequencySlider)
        chooseTestFrequency (frequencySlider.getValue());
}

void HarmonicAnalysisComponent::chooseTestFrequency (double chosen)
{
    // Whole periods per block, so the tone lies on a bin; never at or above Nyquist. The
    // aliasing display takes the nearest odd count: then every harmonic and every folded
    // harmonic lands on a bin of its own. Each engine gets the count of its own rate and
    // block length.
    const bool odd = showsAliasing();
    const auto periodsFor = [odd] (double hz, double rate, int size)
    {
        return odd ? SinePeriods::oddForFrequency (hz, rate, size) : SinePeriods::forFrequency (hz, rate, size);
    };

    // The count for this view's own rate and block length decides what the slider shows.
    int periods = periodsFor (chosen, sampleRate, blockSize);

    // Snapping must not leave the slider's range (the slider would show its end while the
    // engine plays another tone): the nearest odd count may lie above the top too.
    if (SinePeriods::toFrequency (periods, sampleRate, blockSize) < frequencySlider.getMinimum())
        periods = SinePeriods::clamp (periods + (odd ? 2 : 1), blockSize);
    else if (odd && periods > 2 && SinePeriods::toFrequency (periods, sampleRate, blockSize) > frequencySlider.getMaximum())
        periods -= 2;

    const double played = SinePeriods::toFrequency (periods, sampleRate, blockSize);
    // The slider shows the tone really played, without notifying, so this does not run again.
    frequencySlider.setValue (played, juce::dontSendNotification);

    for (auto& thread : getLiveThreads())
        if (thread != nullptr)
            EngineFactory::setSinePeriods (*thread, periodsFor (played, thread->sampleRate, thread->blockSize));

    // This view's count is kept for engines made later.
    getAppProperties().getUserSettings()->setValue (SettingsKeys::numOfSinePeriods, periods);

    if (onTestFrequencyChosen != nullptr)
        onTestFrequencyChosen (played);
}

void HarmonicAnalysisComponent::labelTextChanged (juce::Label* label)
{
    if (label != &f1Label && label != &f2Label)
        return;

    const bool isStart = label == &f1Label;
    const double typed = labelNumber (label->getText());
    const double other = labelNumber ((isStart ? f2Label : f1Label).getText());

    // Clamped to 10 Hz up to Nyquist before the order check.
    double value = juce::jlimit (10.0, (double) sampleRate * 0.5, typed);

    // f1 stays below f2: with f2 at 5000, typing 8000 for f1 gives 4999.
    if (isStart && ! (value < other))
        value = other - 1.0;
    else if (! isStart && ! (value > other))
        value = other + 1.0;

    // Rewritten with its prefix and whole hertz, e.g. "f1: 4999".
    label->setText ((isStart ? "f1: " : "f2: ") + juce::String (value, 0), juce::dontSendNotification);

    for (auto& thread : getLiveThreads())
    {
        if (thread == nullptr)
            continue;

        // Every live engine gets the same limits.
        if (isStart)
            thread->sweep2DStart = value;
        else
            thread->sweep2DEnd = value;
    }
}

void HarmonicAnalysisComponent::followMouse (juce::Point<float> position, bool overGraph)
{
    mousePosition = position;
    mouseOverGraph = overGraph;
    // Called with the mouse's position; the readout follows at once.
    updateReadout();
}

juce::String HarmonicAnalysisComponent::getReadoutText (juce::Point<float> position) const
{
    const auto area = graphArea.toFloat();

    // An empty text hides the readout: in 2-D, off the plot, with no engine, or over the stored
    // graphs list.
    if (signalType.load() == SignalType::longSweep || area.isEmpty() || ! area.contains (position)
         || ! hasLiveThread() || isOverStoredGraphRows (position))
        return {};

    // Over a mark its name, as it was painted.
    if (showsAliasing())
    {
        juce::StringArray texts;

        for (auto mark : shownMarks)
        {
            // Where the graph draws it now, zoom included.
            mark.peak = pixelOf (mark.mark);

            // A mark's triangle is hit within 3 pixels; marks on the same spot show each name
            // once, joined by "; ".
            if (mark.getShape().getBounds().expanded (3.0f).contains (position))
                texts.addIfNotAlreadyThere (mark.text);
        }

        if (! texts.isEmpty())
            return texts.joinIntoString ("; ");
    }

    // The values the axes' labels give this point: unzoomed, then on the axes in use.
    auto p = position.transformedBy (zoomTransform.inverted());
    // Pixel to axis values on the axes in use, so gain and level views both read right.
    getCurrentAxes().pixelToAxisValues (p.x, p.y, area.getX(), area.getY(), area.getWidth(), area.getHeight());

    return juce::String (p.y, 1) + " dB/" + juce::String (p.x, 1) + " Hz";
}

void HarmonicAnalysisComponent::updateReadout()
{
    placeReadout (readout, mouseOverGraph ? getReadoutText (mousePosition) : juce::String(), mousePosition);

    // A mark's name is longer than a level: near the plot's edges it is kept inside the view.
    if (readout.isVisible() && (readout.getX() < 0 || readout.getRight() > getWidth()))
        readout.setTopLeftPosition (juce::jlimit (0, juce::jmax (0, getWidth() - readout.getWidth()), readout.getX()), readout.getY());
}

void HarmonicAnalysisComponent::timerCallback()
{
    // The 2-D sweep's image grows inside the plot; the labels around it stay.
    repaint (graphArea);
}

void HarmonicAnalysisComponent::refreshFigures()
{
    const auto boxes = getResultBoxes();
    // Only the text and filling are compared; unchanged boxes cause no repaint.
    bool same = boxes.size() == shownBoxes.size();

    for (size_t i = 0; same && i < boxes.size(); ++i)
        same = boxes[i].lines == shownBoxes[i].lines && boxes[i].filled == shownBoxes[i].filled;

    if (! same)
    {
        // Where the boxes were and where they go: a wider line widens its box to the left.
        auto area = shownBoxArea;

        for (int i = 0; i < (int) boxes.size(); ++i)
            area = area.getUnion (getResultBoxArea (boxes[(size_t) i], i).getSmallestIntegerContainer());

        shownBoxes = boxes;
        // One pixel extra around the rounded outlines.
        repaint (area.expanded (1));
    }

    // The graph draws the marks; a level that changes only in its text changes the readout.
    updateMarks();

    if (mouseOverGraph)
        updateReadout();
}

//==============================================================================
void HarmonicAnalysisComponent::resized()
{
    const auto s = uiScale;
    updateGraphArea();

    const int side = (int) (18.0f * s);
    // The toggles are placed from the right edge, 165 scaled pixels in.
    thdToggle.setBounds ((int) ((float) getWidth() - 165.0f * s), (int) (5.0f * s), side, side);
    imdToggle.setBounds ((int) ((float) thdToggle.getRight() + 30.0f * s), thdToggle.getY(), side, side);

    // The third place has room for the longer "Aliasing" label.
    twoDToggle.setBounds ((int) ((float) imdToggle.getRight() + thirdLabelWidth * s), thdToggle.getY(), side, side);
    // "Aliasing" and "2D" share one place; buttonClicked shows only one of them.
    aliasingToggle.setBounds (twoDToggle.getBounds());

    logLinSwitch->setBounds ((int) ((float) thdToggle.getX() - 90.0f * s), thdToggle.getY(), (int) (40.0f * s), side);
    sweepSwitch->setBounds ((int) ((float) graphArea.getRight() - 40.0f * s), thdToggle.getBottom() + 5, (int) (40.0f * s), side);

    const int textBox = (int) ((float) sliderTextBoxWidth * s);
    frequencySlider.setBounds ((int) ((float) thdToggle.getX() - 49.0f * s - (float) (sliderWidth + 5) * s), thdToggle.getY(),
                               (int) ((float) sliderWidth * s), side);
    levelSlider.setBounds ((int) ((float) sweepSwitch->getX() - 49.0f * s - (float) sliderWidth * s), sweepSwitch->getY(),
                           (int) ((float) sliderWidth * s), side);

    for (auto* slider : { &levelSlider, &frequencySlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, textBox, side);

    storeButton.setBounds (getStoreButtonArea());
    storedGraphsList.setBounds (graphArea.getRight() - 200, graphArea.getY() + 60, 200, 300);
    sourceBox.setBounds ((int) ((float) levelSlider.getX() - 100.0f * s), levelSlider.getY(), (int) (95.0f * s), levelSlider.getHeight());
    f1Label.setBounds (sourceBox.getX(), logLinSwitch->getY(), (int) (45.0f * s), logLinSwitch->getHeight());
    f2Label.setBounds (f1Label.getRight() + 10, f1Label.getY(), f1Label.getWidth(), f1Label.getHeight());
    openGLGraph->setBounds (graphArea);
}

//==============================================================================
juce::String HarmonicAnalysisComponent::formatFigure (const std::optional<double>& value, int decimals, const juce::String& unit)
{
    // An absent or non-finite figure shows the same dash as `dash`.
    if (! value.has_value() || ! std::isfinite (*value))
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"));

    return juce::String (*value, decimals) + unit;
}

std::vector<HarmonicAnalysisComponent::ResultBox> HarmonicAnalysisComponent::getResultBoxes()
{
    std::vector<ResultBox> boxes;
    const int type = signalType.load();

    // Boxes exist only for the single-tone displays.
    if (type != SignalType::sine && type != SignalType::smpte)
        return boxes;

    const char* tags[] = { "SW1", "SW2", "HW" };
    auto threads = getLiveThreads();

    for (size_t i = 0; i < threads.size(); ++i)
    {
        auto& thread = threads[i];

        if (thread == nullptr)
        {
            // An empty slot's readings are cleared so getMarks cannot use another engine's marks.
            readings[i].clear();
            continue;
        }

        auto& cached = boxCache[i];
        const auto block = thread->blocksProcessed.load();
        const int bin = thread->getSinePeriods();
        // Part of the cache key: the figures are rebuilt whenever the whole second changes, even
        // without a new block.
        const auto second = juce::Time::getMillisecondCounter() / 1000;
        const bool nonFinite = hasNonFiniteOutput (thread.get());
        const bool aliasing = showsAliasing();

        // Reused only when engine, block, display, tone bin, second, non-finite state and aliasing
        // choice all match.
        if (cached.engine == thread.get() && cached.block == block && cached.type == type && cached.bin == bin
             && cached.second == second && cached.nonFinite == nonFinite && cached.aliasing == aliasing)
        {
            boxes.push_back (cached.box);
            continue;
        }

        const int channels = Measurement::getNumDrawnChannels (thread->processor);
        const juce::String tag (tags[i]);
        ResultBox box;

        // A path that gave nothing to measure says so rather than showing a number made of it.
        const auto unmeasured = describeUnmeasuredOutput (*thread, channels);
        const auto notMeasured = "not measured (" + unmeasured + ")";

        if (type == SignalType::sine)
        {
            HarmonicMeasurement::PathFigures figures;
            AliasingReadings::PathFigures folded;

            if (unmeasured.isEmpty())
            {
                figures = HarmonicMeasurement::readPathFigures (*thread, channels);
                readings[i].update (*thread, channels);
                folded = readings[i].getPathFigures();
            }
            else
            {
                // Cleared so no mark is drawn for an output that was not measured.
                readings[i].clear();
            }

            // The aliasing readings' noise floor in whole dB.
            const auto noneAbove = "none above floor " + formatFigure (folded.noiseFloorDb, 0, " dB");

            // Harmonics that all lie in the rounding of the samples give the engine a THD made
            // of that dust (a pure cubic at 8 kHz reads some −320 dB): only harmonics that
            // stand 10 dB above the floor are a THD, by the aliasing measure's own rule.
            const auto thd = ! unmeasured.isEmpty() ? notMeasured
                           : figures.thdDb.has_value() && folded.toneCameThrough && ! folded.harmonicAboveFloor ? noneAbove
                           : formatFigure (figures.thdDb, 1, " dB");

            box.lines.add ("THD (" + tag + ") : " + thd);
            box.lines.add ("THD+N (" + tag + "): " + (unmeasured.isEmpty() ? formatFigure (figures.thdNDb, 1, " dB") : notMeasured));

            if (aliasing)
            {
                // Not measured, a dash when the tone did not come through, the aliasing level, or
                // "none above floor".
                const auto figure = ! unmeasured.isEmpty() ? notMeasured
                                  : ! folded.toneCameThrough ? dash
                                  : folded.aliasingDb.has_value() ? formatFigure (folded.aliasingDb, 1, " dB") : noneAbove;
                box.lines.add ("Aliasing (" + tag + "): " + figure);
            }
        }
        else
        {
            // IMD is given in percent with two decimals.
            box.lines.add ("IMD (" + tag + ") (SMTPE): "
                           + (unmeasured.isEmpty() ? formatFigure (ImdMeasurement::compute (*thread, channels), 2, " %") : notMeasured));
        }

        // Stored with all its key fields so the next call with the same state reuses the box.
        cached = { thread.get(), block, type, bin, second, nonFinite, aliasing, box };
        boxes.push_back (box);
    }

    return boxes;
}

bool HarmonicAnalysisComponent::showsSweep2D() const
{
    // True only in this tab's harmonic mode with the long sweep.
    return analysisMode.load() == AnalysisMode::harmonic && signalType.load() == SignalType::longSweep;
}

Sweep2DThread::Choice HarmonicAnalysisComponent::chooseSweep2DSource()
{
    // The first live source unless the source box picks another one; a box that has not
    // picked yet is set to that first source.
    auto threads = getLiveThreads();
    int first = 0;

    for (int i = 0; i < (int) threads.size(); ++i)
    {
        if (threads[(size_t) i] != nullptr)
        {
            first = i + 1;
            break;
        }
    }

    // No live source: an empty choice.
    if (first == 0)
        return {};

    auto source = threads[(size_t) first - 1];

    if (sourceBox.getNumItems() > 1)
    {
        const int selected = sourceBox.getSelectedId();

        // The box is set asynchronously; this call still uses the first source.
        if (selected == 0)
            sourceBox.setSelectedId (first, juce::sendNotificationAsync);
        else if (selected >= 1 && selected <= 3 && threads[(size_t) selected - 1] != nullptr)
            source = threads[(size_t) selected - 1];
    }

    // The image is sized to the graph area.
    return { std::move (source), graphArea.getWidth(), graphArea.getHeight(), active };
}

juce::Image HarmonicAnalysisComponent::getSweepImage() const
{
    const juce::ScopedLock sl (sweep2DLock);
    // A copy under sweep2DLock, so the caller can use it without holding the lock.
    return sweep2DImage.isValid() ? sweep2DImage.createCopy() : juce::Image();
}

void HarmonicAnalysisComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    if (! paintBackground (g))
        return;

    const auto s = uiScale;
    const int type = signalType.load();

    // Labels 30 scaled pixels left of the control, centred.
    auto labelLeftOf = [&] (juce::Component& c, const char* text)
    {
        g.drawText (text, juce::Rectangle<float> ((float) c.getX() - 30.0f * s, (float) c.getY(), 30.0f * s, (float) c.getHeight()).toNearestInt(),
                    juce::Justification::centred, true);
    };

    // The third toggle's label sits as close to it as the others' do.
    auto labelLeftOfThird = [&] (juce::Component& c, const char* text)
    {
        g.drawText (text, juce::Rectangle<float> ((float) c.getX() - thirdLabelWidth * s, (float) c.getY(),
                                                  (thirdLabelWidth - 4.0f) * s, (float) c.getHeight()).toNearestInt(),
                    juce::Justification::centredRight, true);
    };

    labelLeftOf (thdToggle, "THD");

    // In sweep modes the second toggle stands for the fundamental and the third for 2-D; otherwise
    // IMD and aliasing.
    if (type == SignalType::steppedSine || type == SignalType::longSweep)
    {
        labelLeftOf (imdToggle, "Fund.");
        labelLeftOfThird (twoDToggle, "2D");
    }
    else
    {
        labelLeftOf (imdToggle, "IMD");
        labelLeftOfThird (aliasingToggle, "Aliasing");
    }

    if (type == SignalType::longSweep)
    {
        g.drawText ("Lin", juce::Rectangle<float> ((float) logLinSwitch->getX() - 18.0f * s, (float) logLinSwitch->getY(),
                                                   18.0f * s, (float) logLinSwitch->getHeight()).toNearestInt(),
                    juce::Justification::centred, true);
        // Left-aligned and narrow: the "THD" label follows 20 pixels to the right.
        g.drawText ("Exp", juce::Rectangle<float> ((float) logLinSwitch->getRight() + 2.0f * s, (float) logLinSwitch->getY(),
                                                   20.0f * s, (float) logLinSwitch->getHeight()).toNearestInt(),
                    juce::Justification::centredLeft, true);
    }

    labelLeftOf (*sweepSwitch, "Single");
    g.drawText ("Sweep", juce::Rectangle<float> ((float) sweepSwitch->getRight(), (float) sweepSwitch->getY(),
                                                 40.0f * s, (float) sweepSwitch->getHeight()).toNearestInt(),
                juce::Justification::centred, true);

    // The 2-D display with an engine draws its image and skips the frame, grid and boxes.
    if (type == SignalType::longSweep && hasLiveThread())
    {
        paintSweepImage (g);
        return;
    }

    if (! paintFrame (g))
        return;

    paintSpectrumGrid (g);
    paintResultBoxes (g);
}

void HarmonicAnalysisComponent::paintSweepImage (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    bool haveImage = false;

    {
        const juce::ScopedLock sl (sweep2DLock);
        haveImage = sweep2DImage.isValid();

        // Drawn at the graph's top-left at its own size; the worker sizes it to the graph.
        if (haveImage)
            g.drawImageAt (sweep2DImage, graphArea.getX(), graphArea.getY());
    }

    if (! haveImage)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (graphArea);
    }

    // Without an image the labels are drawn in black.
    g.setColour (haveImage ? gridColour : juce::Colours::black);

    const double duration = analysis::Sweep2DImage::getDuration (sampleRate);

    // One label per whole second below the duration, e.g. 4.5 s gives 0s to 4s.
    for (int u = 0; u < duration; ++u)
        g.drawText (juce::String (u) + "s",
                    juce::Rectangle<float> (area.getX() + area.getWidth() * (float) (u / duration) - 15.0f * s,
                                            area.getBottom() + 5.0f * s, 30.0f * s, 11.0f * s).toNearestInt(),
                    juce::Justification::centred, true);

    const double nyquist = sampleRate * 0.5;

    // Every 5 kHz up to Nyquist: at 48 kHz that is 0 to 20 kHz.
    for (int i = 0; i <= (int) (nyquist / 5000.0); ++i)
        g.drawText (juce::String (5 * i) + "kHz",
                    juce::Rectangle<float> (area.getX() - 40.0f * s,
                                            area.getBottom() - 5.0f * s - (float) (5000.0 * i / nyquist) * area.getHeight(),
                                            40.0f * s, 11.0f * s).toNearestInt(),
                    juce::Justification::centred, true);
}

void HarmonicAnalysisComponent::paintSpectrumGrid (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    const auto inverse = zoomTransform.inverted();
    const auto axes = getCurrentAxes();

    g.setColour (gridColour);

    for (auto f : frequencyTicks)
    {
        if (f > sampleRate * 0.5)
            break;

        auto x = axes.xValueToPixel (f, area.getX(), area.getWidth());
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
    juce::Graphics::ScopedSaveState state (g);
    // Clip to the plot and everything right of it, plus a strip in the left margin 6 pixels taller
    // at each end for the level labels.
    juce::RectangleList<int> clip (area.withRight ((float) getWidth()).toType<int>());
    clip.add (juce::Rectangle<float> (0.0f, area.getY() - 6.0f, area.getX(), area.getHeight() + 12.0f).toType<int>());
    g.reduceClipRegion (clip);

    const auto top = (float) axes.y.getHighest(), bottom = (float) axes.y.getLowest();

    // Lines stay at nine fixed pixel rows; their labels give the unzoomed value, e.g. with axes 0
    // to −120 dB an unzoomed middle reads −60 dB.
    for (int i = 0; i <= 8; ++i)
    {
        const auto y = area.getY() + area.getHeight() * (float) i / 8.0f;
        const auto unzoomedY = juce::Point<float> (area.getX(), y).transformedBy (inverse).y;
        const auto value = top - (top - bottom) * (unzoomedY - area.getY()) / area.getHeight();

        g.drawText (juce::String (value, 1) + " dB",
                    juce::Rectangle<float> (area.getX() - 63.0f * s, y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                    juce::Justification::centredRight, true);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
    }
}

juce::Colour HarmonicAnalysisComponent::getAliasColour()
{
    // The palette is filled at start-up; a view made without it still marks in the same orange.
    const auto orange = curvePalette[4];
    return orange.isTransparent() ? juce::Colour (0xffffa500) : orange;
}

juce::Path HarmonicAnalysisComponent::PlacedMark::getShape() const
{
    juce::Path triangle;
    // A downward triangle 9 pixels wide with its base 10 and its tip 2 pixels above the peak.
    triangle.addTriangle (peak.x - 4.5f, peak.y - 10.0f, peak.x + 4.5f, peak.y - 10.0f, peak.x, peak.y - 2.0f);
    return triangle;
}

juce::Point<float> HarmonicAnalysisComponent::pixelOf (const PeakMark& mark) const
{
    // As the graph places it: normalised → plot pixels → zoom; a difference point at slot 1's
    // height minus slot 2's about the plot's middle.
    const auto area = graphArea.toFloat();
    // Normalised x of −1 to 1 spans the plot's width and y is flipped, so 1 is the top edge.
    const auto toPixels = juce::AffineTransform (0.5f * area.getWidth(), 0.0f, area.getCentreX(),
                                                 0.0f, -0.5f * area.getHeight(), area.getCentreY()).followedBy (zoomTransform);
    auto p = mark.point.transformedBy (toPixels);

    if (std::isfinite (mark.subtrahendY))
        p.y = area.getCentreY() + (p.y - juce::Point<float> (mark.point.x, mark.subtrahendY).transformedBy (toPixels).y);

    return p;
}

std::vector<HarmonicAnalysisComponent::PlacedMark> HarmonicAnalysisComponent::getMarks()
{
    std::vector<PlacedMark> marks;

    // Marks exist only for the single-tone aliasing display with a plot to place them in.
    if (! showsAliasing() || signalType.load() != SignalType::sine || graphArea.isEmpty())
        return marks;

    // The readings of the latest blocks (measured there once a block).
    getResultBoxes();

    const auto threads = getLiveThreads();
    const auto axes = getCurrentAxes();
    const int mode = analysisMode.load();
    const char* tags[] = { "SW1", "SW2", "HW" };
    int numLive = 0;

    for (auto& t : threads)
        numLive += t != nullptr ? 1 : 0;

    auto readingsOf = [&] (int source) -> const AliasingReadings*
    {
        const auto& r = readings[source];
        // Readings are used only while they belong to the engine now in that slot.
        return threads[(size_t) source] != nullptr && r.isValid() && r.getEngine() == threads[(size_t) source].get() ? &r : nullptr;
    };

    // A bin where the spectrum curve puts it: (fs/2)·k/(N/2 − 1).
    auto pointOf = [&] (const AudioThread& engine, int bin, double levelDb)
    {
        // E.g. at 48 kHz with 4096-sample blocks, bin 100 is 24000·100/2047 ≈ 1172 Hz.
        const double hz = engine.sampleRate * 0.5 * bin / (engine.blockSize / 2 - 1);
        return juce::Point<float> ((float) axes.x.toNormalised (hz), (float) axes.y.toNormalised (levelDb));
    };

    // Marks up to 10 pixels outside the plot are kept.
    const auto area = graphArea.toFloat().expanded (10.0f);

    auto add = [&] (PeakMark peakMark, const AliasingReadings::Mark& mark, int source, bool tagged)
    {
        PlacedMark placed { peakMark, pixelOf (peakMark),
                            AliasingReadings::describe (mark) + (tagged ? " (" + juce::String (tags[source]) + ")" : juce::String()),
                            mark.folded };

        // Folded components are drawn in the alias colour instead of the channel's.
        if (mark.folded)
            placed.mark.colour = getAliasColour();

        if (area.contains (placed.peak))
            marks.push_back (std::move (placed));
    };

    const auto* first = readingsOf (0);
    const auto* second = readingsOf (1);

    // The difference view uses only slots 0 and 1, over the channels both have.
    if (isShowingDifference() && first != nullptr && second != nullptr)
    {
        // Each slot's peaks where the difference curve passes their bins.
        const int channels = juce::jmin (first->getNumChannels(), second->getNumChannels());

        for (int source = 0; source < 2; ++source)
        {
            for (const auto& mark : (source == 0 ? first : second)->getMarks())
            {
                if (mark.channel >= channels)
                    continue;

                PeakMark peakMark;
                peakMark.point = pointOf (*threads[0], mark.bin, first->getCurveLevelDb (mark.channel, mark.bin));
                peakMark.subtrahendY = pointOf (*threads[1], mark.bin, second->getCurveLevelDb (mark.channel, mark.bin)).y;
                peakMark.colour = OpenGLGraph::colourForCurve (0, mark.channel, mode);
                add (peakMark, mark, source, true);
            }
        }
    }
    else
    {
        for (int source = 0; source < 3; ++source)
        {
            const auto* r = readingsOf (source);

            // Sources hidden in the graph get no marks.
            if (r == nullptr || ! isSourceShown (source))
                continue;

            for (const auto& mark : r->getMarks())
            {
                PeakMark peakMark;
                peakMark.point = pointOf (*threads[(size_t) source], mark.bin, r->getCurveLevelDb (mark.channel, mark.bin));
                peakMark.colour = OpenGLGraph::colourForCurve (source, mark.channel, mode);
                // The source tag is added only when more than one source is live.
                add (peakMark, mark, source, numLive > 1);
            }
        }
    }

    // Harmonics first: an alias on the same spot stays in sight.
    std::stable_sort (marks.begin(), marks.end(), [] (const PlacedMark& a, const PlacedMark& b) { return ! a.folded && b.folded; });
    return marks;
}

void HarmonicAnalysisComponent::updateMarks()
{
    auto marks = getMarks();
    bool same = marks.size() == shownMarks.size();

    for (size_t i = 0; same && i < marks.size(); ++i)
    {
        const auto& a = marks[i].mark;
        const auto& b = shownMarks[i].mark;
        // NaN subtrahends compare equal here, since NaN never equals itself.
        same = a.point == b.point && a.colour == b.colour
                && (a.subtrahendY == b.subtrahendY || (std::isnan (a.subtrahendY) && std::isnan (b.subtrahendY)));
    }

    // Kept even when the geometry is unchanged: the names may still differ and the readout reads
    // them.
    shownMarks = std::move (marks);

    if (same)
        return;

    {
        // The graph's peak marks change under curveLock, with the curves.
        const juce::ScopedLock sl (curveLock);
        peakMarks.clear();

        for (const auto& m : shownMarks)
            peakMarks.push_back (m.mark);
    }

    curvesChanged();
}

juce::Font HarmonicAnalysisComponent::getResultBoxFont()
{
    return juce::Font (11.0f);
}

juce::Rectangle<float> HarmonicAnalysisComponent::getResultBoxArea (const ResultBox& box, int index) const
{
    const auto font = getResultBoxFont();
    float width = 120.0f;

    // A margin of 5 each side keeps the text off the rounded corners.
    for (auto& line : box.lines)
        width = juce::jmax (width, std::ceil (font.getStringWidthFloat (line)) + 10.0f);

    const auto right = (float) graphArea.getRight() - 8.0f;
    // Twenty pixels per line, at least 40; the width is at least 120.
    const auto height = juce::jmax (40.0f, 20.0f * (float) box.lines.size());
    // Boxes stack down from 10 pixels below the graph top with 5 pixels between them, e.g. a
    // second two-line box starts 10 + 45 pixels down.
    return { right - width, (float) graphArea.getY() + 10.0f + (height + 5.0f) * (float) index, width, height };
}

void HarmonicAnalysisComponent::paintResultBoxes (juce::Graphics& g)
{
    const auto boxes = getResultBoxes();
    // Recorded so refreshFigures can compare and repaint only what changed.
    shownBoxes = boxes;
    shownBoxArea = {};

    for (int index = 0; index < (int) boxes.size(); ++index)
        shownBoxArea = shownBoxArea.getUnion (getResultBoxArea (boxes[(size_t) index], index).getSmallestIntegerContainer());

    g.setFont (getResultBoxFont());

    for (int index = 0; index < (int) boxes.size(); ++index)
    {
        const auto& box = boxes[(size_t) index];
        const auto area = getResultBoxArea (box, index);

        if (box.filled)
        {
            g.setColour (gridColour);
            g.fillRoundedRectangle (area, 5.0f);
        }

        g.setColour (backgroundColour);

        // A single line is centred in the box; more lines each get a 20-pixel row.
        if (box.lines.size() == 1)
        {
            g.drawText (box.lines[0], area.toNearestInt(), juce::Justification::centred, true);
        }
        else
        {
            for (int line = 0; line < box.lines.size(); ++line)
                g.drawText (box.lines[line], area.withY (area.getY() + 20.0f * (float) line).withHeight (20.0f).toNearestInt(),
                            juce::Justification::centred, true);
        }
    }
}
