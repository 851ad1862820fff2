/*
 * Shows a linear measurement of the live engines as magnitude, phase, impulse response, group
 * delay or spectral decay, and keeps the controls, the axes and the notes around that graph. The
 * graph calls calculateCurves under curveComputationLock, either through computeCurvesOf, which
 * raises `drawing`, or for the Store button, which raises `storing`; either flag makes the curves
 * come back smoothed and in place as shown, while the text export gets them raw. The decay is
 * shown either as a waterfall, with hidden lines removed by computeWaterfall, or as a
 * time–frequency image that buildDecayImage rebuilds only when its engine, block or settings
 * change. refreshFigures keeps the latency notes current, and through them the group delay and
 * decay axes, which follow the data and rescale the stored curves to match. Settings that the
 * render thread reads (display, signal type, smoothing, axis limits) are changed under
 * OpenGLGraph::ScopedPause.
 */
#include "views/LinearAnalysisComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "views/SwitchIcons.h"
#include "context/UiContext.h"
#include "settings/AppProperties.h"
#include "engine/AudioThread.h"
#include "measurements/LinearMeasurement.h"
#include "analysis/Sweep2DImage.h"
#include "render/OpenGLGraph.h"
#include "settings/SettingsKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Candidate grid frequencies in Hz, in ascending order. paintSpectrumGrid stops at the first
    // one above Nyquist, so the order matters there; paintDecayImage skips any that lie outside
    // the axis range.
    const double frequencyTicks[] = { 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000 };
}

//==============================================================================
LinearAnalysisComponent::LinearAnalysisComponent()
{
    // The impulse is the starting signal, which matches magPhaseSwitch being off, since
    // buttonClicked maps the switch's on state to noise.
    analysisMode = AnalysisMode::linear;
    signalType = SignalType::impulse;

    // The magnitude span in dB, 10 when nothing is stored; getCurveOptions passes it on as
    // linearRangeDb.
    linearRange = (float) getAppProperties().getUserSettings()->getDoubleValue (SettingsKeys::linearRange, 10.0);

    switchOff = SwitchIcons::createOff();
    switchOn = SwitchIcons::createOn();
    // The two icons stay alive as members and the switch gets them by pointer. When the switch is
    // on, the signal is noise ("Random"); when it is off, it is the impulse ("Delta").
    magPhaseSwitch = SwitchIcons::makeSwitch ("magPhase", switchOff.get(), switchOn.get());

    // With radio group 1, exactly one of the five curve choices is on. buttonClicked receives the
    // clicks of the button turning off as well as of the one turning on.
    for (auto* toggle : { &magnitudeToggle, &phaseToggle, &irToggle, &groupDelayToggle, &decayToggle })
        toggle->setRadioGroupId (1);

    // Magnitude starts on, which agrees with displayMode 0 set below.
    magnitudeToggle.setToggleState (true, juce::dontSendNotification);
    removeLatencyToggle.setToggleState (true, juce::dontSendNotification);

    for (juce::Button* b : { (juce::Button*) &magnitudeToggle, (juce::Button*) &phaseToggle, (juce::Button*) &irToggle,
                             (juce::Button*) &groupDelayToggle, (juce::Button*) &decayToggle,
                             (juce::Button*) &removeLatencyToggle, (juce::Button*) &exportAsShownToggle,
                             (juce::Button*) magPhaseSwitch.get(), (juce::Button*) &storeButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // Beside the decay only.
    decayImageToggle.addListener (this);
    // Added hidden: buttonClicked shows it only while the decay (mode 4) is selected.
    addChildComponent (decayImageToggle);

    // The smoothing box: item id = index in getAllWidths + 1; the choice is remembered.
    {
        using Smoothing = analysis::FractionalOctaveSmoothing;
        // Every width has one entry, so an item's id minus one is its index in this list;
        // comboBoxChanged and setSmoothing depend on that.
        const auto& widths = Smoothing::getAllWidths();

        for (size_t i = 0; i < widths.size(); ++i)
        {
            const juce::String name (Smoothing::getName (widths[i]));
            // The two special widths get their own words; every other width is shown by its name
            // followed by "octave".
            smoothingBox.addItem (widths[i] == Smoothing::Width::none ? juce::String ("No smoothing")
                                  : widths[i] == Smoothing::Width::variable ? juce::String ("Var smoothing")
                                  : name + " octave", (int) i + 1);
        }

        // The width starts at none and stays so unless parse sets another from the stored name.
        auto width = Smoothing::Width::none;
        const auto stored = getAppProperties().getUserSettings()->getValue (SettingsKeys::linearSmoothing, "none");
        Smoothing::parse (stored.toRawUTF8(), width);
        // This is the position of the parsed width in the list. getSmoothing clamps the atomic
        // index into the list's range before using it.
        const auto index = (int) (std::find (widths.begin(), widths.end(), width) - widths.begin());
        smoothingIndex = index;
        smoothingBox.setSelectedId (index + 1, juce::dontSendNotification);
        smoothingBox.addListener (this);
        addAndMakeVisible (smoothingBox);
    }

    levelSlider.addListener (this);
    addAndMakeVisible (levelSlider);

    readout.setFont (12.0f);
    readout.setSize (100, 12);
    readout.setInterceptsMouseClicks (false, false);
    addChildComponent (readout);

    // 0 is magnitude, in the numbering shared by getDisplay, storedSets and the toggles in
    // buttonClicked.
    displayMode = 0;

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The slider covers −50 … +20 dB with no step. sliderValueChanged turns it into the engines'
    // linear amplitude.
    levelSlider.setRange (-50.0, 20.0, 0.0);
    levelSlider.setTextValueSuffix ("dB");
    levelSlider.setNumDecimalPlacesToDisplay (2);
    // The width is scaled by the UI scale here, and resized sets it again with the current scale
    // and the toggle's height.
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * uiScale), 18);
    levelSlider.setValue (0.0, juce::dontSendNotification);

    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    // The stored-graphs list is set up first, so that applyColourScheme colours every control it
    // creates.
    setUpStoredGraphsList();
    applyColourScheme();
}

LinearAnalysisComponent::~LinearAnalysisComponent()
{
    // The graph stops rendering before the members it computes curves from (workspace,
    // currentCurves, the flags) are destroyed.
    stopRendering();
}

//==============================================================================
void LinearAnalysisComponent::updateControlsFromThread()
{
    for (auto& thread : getLiveThreads())
    {
        if (thread != nullptr)
        {
            // The first live engine sets the slider. Its amplitude becomes dB, and the 1e-15 keeps
            // log10 finite on a silent amplitude, for example 0.5 gives −6.02 dB.
            // dontSendNotification keeps sliderValueChanged from writing the value back to every
            // engine.
            levelSlider.setValue (20.0 * std::log10 (thread->linearAmplitude.load() + 1e-15), juce::dontSendNotification);
            return;
        }
    }
}

// The point count depends on the display: the decay uses SpectralDecay's count, the impulse
// response uses one point per sample of the block, and the other displays use the spectrum's count
// for the block size.
int LinearAnalysisComponent::getNumPoints (AudioThread* thread)
{
    if (thread == nullptr)
        return 0;

    if (displayMode == 4)
        return analysis::SpectralDecay::getNumPoints (thread->blockSize, thread->sampleRate);

    return displayMode == 2 ? thread->blockSize : analysis::LinearCurves::getNumSpectrumPoints (thread->blockSize);
}

LinearDisplay LinearAnalysisComponent::getDisplay() const noexcept
{
    // Any value other than 1 to 4 reads as magnitude.
    switch (displayMode)
    {
        case 1:  return LinearDisplay::phase;
        case 2:  return LinearDisplay::impulseResponse;
        case 3:  return LinearDisplay::groupDelay;
        case 4:  return LinearDisplay::decay;
        default: return LinearDisplay::magnitude;
    }
}

analysis::FractionalOctaveSmoothing::Width LinearAnalysisComponent::getSmoothing() const noexcept
{
    const auto& widths = analysis::FractionalOctaveSmoothing::getAllWidths();
    // The index is clamped, so an index that matches no width, such as the size of the list after
    // a failed find, still selects a valid entry (the last).
    return widths[(size_t) juce::jlimit (0, (int) widths.size() - 1, smoothingIndex.load())];
}

int LinearAnalysisComponent::getDecayDrawStep() const noexcept
{
    // One slice per millisecond, or every slice when they lie further apart.
    return juce::jmax (1, juce::roundToInt (1.0 / juce::jmax (1e-6, decayStepMs)));
}

const ParentTabComponent::Curves* LinearAnalysisComponent::computeCurvesOf (int source, int& numCurves)
{
    // Called by the graph (render thread, or the message thread when drawn in software),
    // under the curve computation lock: what it gets is drawn as shown.
    drawing = true;
    const auto* curves = ParentTabComponent::computeCurvesOf (source, numCurves);
    drawing = false;
    return curves;
}

LinearMeasurement::CurveOptions LinearAnalysisComponent::getCurveOptions (AudioThread* thread) const
{
    // Gathers the options from the view's atomics. With a null thread the latency is 0, which is
    // how getCurrentAxes calls it.
    LinearMeasurement::CurveOptions options;
    options.display = getDisplay();
    options.noise = signalType.load() == SignalType::noise;
    options.linearRangeDb = linearRange;
    options.latency = thread != nullptr && thread->processor != nullptr ? thread->processor->getLatencySamples() : 0;
    options.removeLatency = removeLatency.load();
    options.groupDelayLowestMs = groupDelayLowest.load();
    options.groupDelayHighestMs = groupDelayHighest.load();
    options.decayTop = decayTop.load();
    return options;
}

ParentTabComponent::Curves& LinearAnalysisComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    // The lock covers the whole computation, because currentCurves, workspace, workCurve and
    // horizon are shared by every caller: the render thread, a software paint, the store button
    // and the export.
    const juce::ScopedLock sl (curveComputationLock);

    if (thread == nullptr)
    {
        numCurves = 0;
        return currentCurves;
    }

    auto* processor = thread->processor;
    // Each drawn channel of the engine's processor gives one curve, unless one of the decay cases
    // below changes the count.
    numCurves = Measurement::getNumDrawnChannels (processor);
    auto options = getCurveOptions (thread);

    // The graph and the Store button get the curves as shown; the text export gets them raw
    // unless "Export as shown" is on.
    const bool asShown = drawing || storing.load() || exportAsShown.load();
    options.smoothing = asShown ? getSmoothing() : analysis::FractionalOctaveSmoothing::Width::none;

    // Group delay and decay are read from an impulse response; a noise block is none.
    if (options.noise && (options.display == LinearDisplay::groupDelay || options.display == LinearDisplay::decay))
        numCurves = 0;

    // The image is painted by the view; the graph is hidden then.
    if (options.display == LinearDisplay::decay && drawing && showsDecayImage())
        numCurves = 0;

    // The decay has two forms. When shown, it is one waterfall curve per channel. When raw, each
    // drawn slice is a curve of its own, squeezed like the front slice but not shifted back.
    if (options.display == LinearDisplay::decay && numCurves > 0)
    {
        const int channels = numCurves;
        const int every = getDecayDrawStep();
        // These are the slices drawn, 0, every, 2·every, and so on. For example, 41 slices drawn
        // every 4 give (40)/4 + 1 = 11 slices, numbered 0, 4, …, 40.
        const int shown = (decaySlices - 1) / every + 1;

        if (asShown)
        {
            // As shown: each channel's waterfall as one curve, the slices apart by holes.
            for (int c = 0; c < channels; ++c)
            {
                // The vector only grows here, so it may keep more entries than numCurves from an
                // earlier call. Callers read only the first numCurves.
                if ((int) currentCurves.size() <= c)
                    currentCurves.resize ((size_t) c + 1);

                computeWaterfall (*thread, c, options, every, shown, true, currentCurves[(size_t) c]);
            }

            return currentCurves;
        }

        // Raw: every drawn slice of every channel on the front slice's axes, in time order.
        numCurves = channels * shown;

        if ((int) currentCurves.size() < numCurves)
            currentCurves.resize ((size_t) numCurves);

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < shown; ++i)
            {
                LinearMeasurement::computeCurve (*thread, c, options, workspace, workCurve, i * every, decayStepMs, decaySlices);
                auto& curve = currentCurves[(size_t) (c * shown + i)];
                curve.resize (workCurve.size());

                // This is the squeeze of the front slice: x becomes −1 + (x + 1)(1 − depth). For
                // example, with a depth of 0.2, the right edge x = 1 lands at 0.6, which leaves
                // the rest of the width for the slices behind.
                for (size_t k = 0; k < workCurve.size(); ++k)
                    curve[k] = { -1.0f + (workCurve[k].x + 1.0f) * (1.0f - waterfallDepthX),
                                 -1.0f + (workCurve[k].y + 1.0f) * (1.0f - waterfallDepthY) };
            }
        }

        return currentCurves;
    }

    // The vector grows but never shrinks, as in the decay case.
    if ((int) currentCurves.size() < numCurves)
        currentCurves.resize ((size_t) numCurves);

    for (int c = 0; c < numCurves; ++c)
    {
        // The same curve the measurer writes for this analysis.
        LinearMeasurement::computeCurve (*thread, c, options, workspace, workCurve);

        auto& curve = currentCurves[(size_t) c];
        curve.resize (workCurve.size());

        // Each point is copied across because workCurve and the entries of currentCurves are
        // different types.
        for (size_t i = 0; i < workCurve.size(); ++i)
            curve[i] = { workCurve[i].x, workCurve[i].y };
    }

    return currentCurves;
}

void LinearAnalysisComponent::computeWaterfall (AudioThread& thread, int channel, const LinearMeasurement::CurveOptions& options,
                                                int every, int shown, bool hideLines, std::vector<juce::Point<float>>& out)
{
    // Slice s of M squeezed into the front part of the plot and moved right and up by
    // s/(M − 1) of the depth. Drawn front to back: the horizon holds, per column, the highest
    // point a nearer slice reached; a later slice shows only above it.
    constexpr int columns = 2048;
    // A point whose y is NaN separates the pieces in `out`, both between slices and where a slice
    // dips behind the horizon.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The plot's bottom edge is the first horizon: nothing below it shows anyway.
    horizon.assign ((size_t) columns, -1.0f);
    out.clear();

    // Maps a normalised x in −1 … 1 to one of the 2048 columns. For example, x = 0 falls in column
    // 1024, and x = 1 is clamped into the last column, 2047.
    auto columnOf = [] (float x) { return juce::jlimit (0, columns - 1, (int) std::floor ((x + 1.0f) * 0.5f * (float) columns)); };
    auto horizonAt = [&] (float x) { return horizon[(size_t) columnOf (x)]; };

    for (int i = 0; i < shown; ++i)
    {
        LinearMeasurement::computeCurve (thread, channel, options, workspace, workCurve, i * every, decayStepMs, decaySlices);
        // u is the slice's depth from front (0) to back (1). For example, with 11 slices, slice 5
        // has u = 0.5 and moves right and up by half the depth, that is by 2·depth·0.5.
        const float u = shown > 1 ? (float) i / (float) (shown - 1) : 0.0f;

        auto placed = [&] (size_t k)
        {
            return juce::Point<float> (-1.0f + (workCurve[k].x + 1.0f) * (1.0f - waterfallDepthX) + 2.0f * waterfallDepthX * u,
                                       -1.0f + (workCurve[k].y + 1.0f) * (1.0f - waterfallDepthY) + 2.0f * waterfallDepthY * u);
        };

        // The break goes at the x of the last point so that the next slice does not join onto this
        // one.
        if (! out.empty())
            out.push_back ({ out.back().x, nan });

        bool open = false;      // the last point put out continues a visible piece

        for (size_t k = 0; k < workCurve.size(); ++k)
        {
            const auto p = placed (k);

            // A point the measurement left undefined ends the visible piece, if one is open, and
            // is never compared with the horizon.
            if (! std::isfinite (p.y))
            {
                if (open)
                    out.push_back ({ p.x, nan });

                open = false;
                continue;
            }

            // Without hidden-line removal every finite point counts as visible. With it, a point
            // shows only if it lies strictly above the horizon that the nearer slices left.
            const bool visible = ! hideLines || p.y > horizonAt (p.x);

            // The horizon stays fixed while this slice is emitted, because it is updated only
            // after the slice ends, so a slice never hides itself.
            if (k > 0 && hideLines && std::isfinite (workCurve[k - 1].y))
            {
                // Where the segment from the previous point crosses the horizon, the piece
                // starts or ends exactly there.
                const auto q = placed (k - 1);
                const float dq = q.y - horizonAt (q.x), dp = p.y - horizonAt (p.x);

                if ((dq > 0.0f) != (dp > 0.0f) && std::isfinite (dq) && std::isfinite (dp))
                {
                    // This is the fraction of the segment at which the height above the horizon
                    // reaches zero. For example, dq = 0.2 (above) and dp = −0.1 (below) give t =
                    // 0.2/0.3 = 2/3.
                    const float t = dq / (dq - dp);
                    const juce::Point<float> cross (q.x + t * (p.x - q.x), q.y + t * (p.y - q.y));

                    // The crossing point is used either way: when the new point is visible it
                    // starts a new piece, and when the previous piece was open it ends that piece
                    // just before the NaN break added below.
                    if (visible)
                        out.push_back (cross);
                    else if (open)
                        out.push_back (cross);
                }
            }

            if (visible)
            {
                out.push_back (p);
                open = true;
            }
            else if (open)
            {
                // The first hidden point closes the piece with a break at its own x.
                out.push_back ({ p.x, nan });
                open = false;
            }
        }

        // Without hidden lines, nothing ever becomes hidden, so the horizon is not kept.
        if (! hideLines)
            continue;

        // The slice joins the horizon for the slices behind it.
        for (size_t k = 1; k < workCurve.size(); ++k)
        {
            const auto a = placed (k - 1), b = placed (k);

            if (! std::isfinite (a.y) || ! std::isfinite (b.y))
                continue;

            const int c0 = columnOf (juce::jmin (a.x, b.x)), c1 = columnOf (juce::jmax (a.x, b.x));

            for (int c = c0; c <= c1; ++c)
            {
                const float x = -1.0f + 2.0f * ((float) c + 0.5f) / (float) columns;
                // The column centre can fall just outside the segment in its end columns, so t is
                // clamped. A vertical segment (a.x equal to b.x) uses the height of b.
                const float t = b.x != a.x ? juce::jlimit (0.0f, 1.0f, (x - a.x) / (b.x - a.x)) : 1.0f;
                horizon[(size_t) c] = juce::jmax (horizon[(size_t) c], a.y + t * (b.y - a.y));
            }
        }
    }
}

analysis::PlotAxes LinearAnalysisComponent::getCurrentAxes() const
{
    // The axes follow the current options, block size and sample rate. With the null thread the
    // latency is 0, so the axes do not depend on any one engine.
    return LinearMeasurement::axes (getCurveOptions (nullptr), blockSize, sampleRate);
}

void LinearAnalysisComponent::toAxisValues (float& x, float& y)
{
    // Without a live engine, x and y stay in normalised units.
    if (! hasLiveThread())
        return;

    // The front slice's squeeze undone (the export's curves have no waterfall offset).
    if (displayMode == 4)
        unsqueezeDecay (x, y);

    getCurrentAxes().toAxisValues (x, y);
}

void LinearAnalysisComponent::unsqueezeDecay (float& x, float& y) noexcept
{
    // This inverts the squeeze in calculateCurves. For example, with a depth of 0.2, x = 0.6
    // becomes 1.6/0.8 − 1 = 1, which is the right edge of the front slice's axes.
    x = (x + 1.0f) / (1.0f - waterfallDepthX) - 1.0f;
    y = (y + 1.0f) / (1.0f - waterfallDepthY) - 1.0f;
}

void LinearAnalysisComponent::applyColourScheme()
{
    readout.setColour (juce::Label::textColourId, textColour);
    setSliderColours ({ &levelSlider });

    // The Store button takes its text colour from the look and feel, while the other labels here
    // use the scheme's textColour.
    const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
    setButtonTextColours (storeButton, text);

    setTickColours ({ &magnitudeToggle, &phaseToggle, &irToggle, &groupDelayToggle, &decayToggle,
                      &removeLatencyToggle, &exportAsShownToggle, &decayImageToggle });

    for (auto* toggle : { &removeLatencyToggle, &exportAsShownToggle, &decayImageToggle })
        toggle->setColour (juce::ToggleButton::textColourId, textColour);

    repaint();
}

//==============================================================================
void LinearAnalysisComponent::buttonClicked (juce::Button* button)
{
    // The switch changes the signal of every live engine. The graph is paused while signalType and
    // the engines change, so that no frame mixes the old signal with the new one. The level slider
    // is shown only for the impulse.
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
        // Stored graphs keep the curves as shown (smoothed, the waterfall in place).
        storing = true;
        // `storing` makes calculateCurves return smoothed, in-place curves even though no frame is
        // being drawn. It is cleared again once the curves are stored.
        storeLiveCurves();
        storing = false;

        return;
    }

    if (button == &removeLatencyToggle || button == &exportAsShownToggle)
    {
        {
            OpenGLGraph::ScopedPause pause (*openGLGraph);
            // The paused graph keeps frames from reading the two flags half updated.
            // updateFollowingAxes then refits the group delay or decay axis to the curves as they
            // now come out.
            removeLatency = removeLatencyToggle.getToggleState();
            exportAsShown = exportAsShownToggle.getToggleState();
        }

        updateFollowingAxes();
        return;
    }

    if (button == &decayImageToggle)
    {
        {
            OpenGLGraph::ScopedPause pause (*openGLGraph);
            // While the image is shown the graph is hidden, and paint draws the image in its
            // place.
            openGLGraph->setVisible (! showsDecayImage());
        }

        updateReadout();
        repaint();
        return;
    }

    // The mode numbers follow getDisplay and index storedSets. Any other button has no mode and is
    // ignored.
    const int mode = button == &magnitudeToggle ? 0 : button == &phaseToggle ? 1 : button == &irToggle ? 2
                   : button == &groupDelayToggle ? 3 : button == &decayToggle ? 4 : -1;

    if (mode < 0)
        return;

    {
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        // Stored curves are swapped under both the pause and curveLock, so that neither a frame
        // nor updateFollowingAxes sees a half-swapped set.
        const juce::ScopedLock sl (curveLock);
        auto& set = storedSets[mode];

        // The button turning on shows its display's stored set, and the one turning off keeps the
        // graphs of the display being left in its own set. Each display therefore keeps its own
        // stored graphs.
        if (button->getToggleState())
        {
            displayMode = mode;
            showStoredGraphs (set);
            decayImageToggle.setVisible (mode == 4);
            openGLGraph->setVisible (! showsDecayImage());
        }
        else
        {
            keepStoredGraphs (set);
        }
    }

    // Only the newly chosen display may need its axis fitted to the data.
    if (button->getToggleState())
        updateFollowingAxes();

    storedGraphsList.updateContent();
    updateReadout();
    repaint();
}

void LinearAnalysisComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &levelSlider)
        return;

    const auto dB = levelSlider.getValue();

    // dB becomes a linear amplitude as 10^(dB/20), for example −6 dB gives about 0.501, and every
    // live engine gets the same value.
    for (auto& thread : getLiveThreads())
        if (thread != nullptr)
            thread->linearAmplitude = std::pow (10.0, 0.05 * dB);

    getAppProperties().getUserSettings()->setValue (SettingsKeys::linSigAmp, dB);
}

void LinearAnalysisComponent::comboBoxChanged (juce::ComboBox* box)
{
    const auto& widths = analysis::FractionalOctaveSmoothing::getAllWidths();

    // An id of 0 (no selection) or one past the list is ignored; other ids map back to their width
    // as id − 1.
    if (box == &smoothingBox && smoothingBox.getSelectedId() > 0 && smoothingBox.getSelectedId() <= (int) widths.size())
        setSmoothing (widths[(size_t) smoothingBox.getSelectedId() - 1], true);
}

void LinearAnalysisComponent::setSmoothing (analysis::FractionalOctaveSmoothing::Width width, bool remember)
{
    const auto& widths = analysis::FractionalOctaveSmoothing::getAllWidths();
    const auto index = (int) (std::find (widths.begin(), widths.end(), width) - widths.begin());

    {
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        // The graph is paused so that no frame draws with a smoothing that does not match the axis
        // refit that follows.
        smoothingIndex = index;
    }

    // dontSendNotification keeps this from calling comboBoxChanged again.
    smoothingBox.setSelectedId (index + 1, juce::dontSendNotification);
    // The group delay axis is fitted to the smoothed curves and the decay image's key holds the
    // smoothing, so both can change with it.
    updateFollowingAxes();

    // Kept with the other settings; "Save as default" writes them to disk.
    if (remember)
        getAppProperties().getUserSettings()->setValue (SettingsKeys::linearSmoothing,
                                                        analysis::FractionalOctaveSmoothing::getName (width));
    updateReadout();
}

void LinearAnalysisComponent::followMouse (juce::Point<float> position, bool overGraph)
{
    mousePosition = position;
    mouseOverGraph = overGraph;
    updateReadout();
}

// A new engine makes the graph visible again, and the decay image must stay uncovered.
void LinearAnalysisComponent::engineChanged (const std::shared_ptr<AudioThread>& thread)
{
    // A new engine makes the graph visible again; the decay image must stay uncovered.
    if (thread != nullptr && showsDecayImage())
        openGLGraph->setVisible (false);

    updateReadout();
}

juce::String LinearAnalysisComponent::getReadoutText (juce::Point<float> position) const
{
    // The impulse response, a point outside the plot and a tab without an engine all give no
    // readout.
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

    if (displayMode == 3)
        return juce::String (p.y, 3) + " ms (" + juce::String (p.y * sampleRate / 1000.0f, 1) + " samples)/"
                 + juce::String (p.x, 1) + " Hz";

    // The image is not zoomed, so raw pixels are used. Time runs left to right over the span of
    // the drawn slices, and frequency runs up, geometrically between the axis ends; for example,
    // halfway up between 20 Hz and 20 kHz reads about 632 Hz.
    if (showsDecayImage())
    {
        const auto axes = getCurrentAxes();
        const double fraction = (double) (position.x - area.getX()) / area.getWidth();
        const auto every = getDecayDrawStep();
        // The span ends at the last drawn slice. For example, 41 slices drawn every 4 at 0.25 ms
        // give 40 · 0.25 = 10 ms.
        const double ms = fraction * (double) ((decaySlices - 1) / every * every) * decayStepMs;
        const double up = (double) (area.getBottom() - position.y) / area.getHeight();
        const double hz = axes.x.getLowest() * std::pow (axes.x.getHighest() / axes.x.getLowest(), up);
        return juce::String (hz, 1) + " Hz/" + juce::String (ms, 2) + " ms";
    }

    if (displayMode == 4)
    {
        // The front slice's axes: the squeeze undone.
        auto q = position.transformedBy (zoomTransform.inverted());
        // The unzoomed pixel becomes normalised −1 … 1, with y up, before the squeeze is undone.
        float nx = 2.0f * (q.x - area.getX()) / area.getWidth() - 1.0f, ny = 1.0f - 2.0f * (q.y - area.getY()) / area.getHeight();
        unsqueezeDecay (nx, ny);
        getCurrentAxes().toAxisValues (nx, ny);
        return juce::String (ny, 1) + " dB/" + juce::String (nx, 1) + " Hz (front slice)";
    }

    return juce::String (p.y, 1) + " dB/" + juce::String (p.x, 1) + " Hz";
}

void LinearAnalysisComponent::updateReadout()
{
    // When the mouse leaves the graph the text is empty, which hides the readout.
    placeReadout (readout, mouseOverGraph ? getReadoutText (mousePosition) : juce::String(), mousePosition);
}

//==============================================================================
void LinearAnalysisComponent::resized()
{
    const auto s = uiScale;
    updateGraphArea();

    // The three curve toggles sit in the top right, positioned from the right edge and scaled by
    // uiScale.
    magnitudeToggle.setBounds ((int) ((float) getWidth() - 132.0f * s), (int) (5.0f * s), (int) (18.0f * s), (int) (18.0f * s));
    phaseToggle.setBounds ((int) ((float) magnitudeToggle.getRight() + 32.0f * s), magnitudeToggle.getY(), (int) (18.0f * s), (int) (18.0f * s));
    irToggle.setBounds ((int) ((float) phaseToggle.getRight() + 18.0f * s), magnitudeToggle.getY(), (int) (18.0f * s), (int) (18.0f * s));

    // The slider and its text box sit to the left of the magnitude toggle, with a 5-pixel gap.
    levelSlider.setBounds ((int) ((float) magnitudeToggle.getX() - (float) sliderTextBoxWidth * s - (float) (sliderWidth + 5) * s),
                           magnitudeToggle.getY(), (int) ((float) sliderWidth * s), magnitudeToggle.getHeight());
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, (int) ((float) sliderTextBoxWidth * s), magnitudeToggle.getHeight());

    magPhaseSwitch->setBounds (magnitudeToggle.getX() + 5, (int) ((float) magnitudeToggle.getBottom() + 3.0f * s),
                               (int) (40.0f * s), (int) (18.0f * s));

    // The acoustics choices in one row under the plot, right-aligned: the band above the plot
    // belongs to the slots' lines, the plug-in names and the curve choices, and two long names
    // would run into anything more there. From the right: smoothing, "Remove latency",
    // "Export as shown", the decay's "Image", then the decay and group delay curves, each with
    // its label on its left.
    const auto toggleSize = (int) (18.0f * s);
    // The acoustics row lies 24 pixels (scaled) below the plot, built from the smoothing box
    // leftwards so that each control is placed from the previous one's x.
    const auto row = (int) ((float) graphArea.getBottom() + 24.0f * s);
    smoothingBox.setBounds (graphArea.getRight() - (int) (120.0f * s), row, (int) (120.0f * s), toggleSize);
    removeLatencyToggle.setBounds ((int) ((float) smoothingBox.getX() - 10.0f * s - 115.0f * s), row, (int) (115.0f * s), toggleSize);
    exportAsShownToggle.setBounds ((int) ((float) removeLatencyToggle.getX() - 5.0f * s - 120.0f * s), row, (int) (120.0f * s), toggleSize);
    decayImageToggle.setBounds ((int) ((float) exportAsShownToggle.getX() - 5.0f * s - 70.0f * s), row, (int) (70.0f * s), toggleSize);
    decayToggle.setBounds ((int) ((float) decayImageToggle.getX() - 15.0f * s) - toggleSize, row, toggleSize, toggleSize);
    groupDelayToggle.setBounds ((int) ((float) decayToggle.getX() - 40.0f * s) - toggleSize, row, toggleSize, toggleSize);
    storeButton.setBounds (getStoreButtonArea());
    // The stored-graphs list is a fixed 200 × 300 pixels, without scaling, at the plot's top
    // right.
    storedGraphsList.setBounds (graphArea.getRight() - 200, graphArea.getY() + 5, 200, 300);
    openGLGraph->setBounds (graphArea);
}

//==============================================================================
void LinearAnalysisComponent::paint (juce::Graphics& g)
{
    // paintLock is held for the whole paint.
    const juce::ScopedLock sl (paintLock);

    // When the background step returns false, nothing else is drawn.
    if (! paintBackground (g))
        return;

    const auto s = uiScale;

    // Draws a label in a box that starts 30 pixels (scaled) to the left of the control and has the
    // given width and the control's height.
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
    g.drawText ("GD", juce::Rectangle<float> ((float) groupDelayToggle.getX() - 24.0f * s, (float) groupDelayToggle.getY(),
                                              24.0f * s, (float) groupDelayToggle.getHeight()).toNearestInt(),
                juce::Justification::centredRight, true);
    g.drawText ("Decay", juce::Rectangle<float> ((float) decayToggle.getX() - 38.0f * s, (float) decayToggle.getY(),
                                                 36.0f * s, (float) decayToggle.getHeight()).toNearestInt(),
                juce::Justification::centredRight, true);
    g.drawText ("Random", juce::Rectangle<float> ((float) magPhaseSwitch->getRight(), (float) magPhaseSwitch->getY(),
                                                  45.0f * s, (float) magPhaseSwitch->getHeight()).toNearestInt(),
                juce::Justification::centredLeft, true);

    // paintFrame returning false stops the paint before the grid, the image and the notes.
    if (! paintFrame (g))
        return;

    // Before the grid: the spectrum grid narrows the clip to the plot and its labels.
    paintLatencyNotes (g);

    // The image takes precedence over any grid. The impulse response has a linear time grid, and
    // every other display, the waterfall included, uses the logarithmic spectrum grid.
    if (showsDecayImage())
        paintDecayImage (g);
    else if (displayMode == 2)
        paintImpulseGrid (g);
    else
        paintSpectrumGrid (g);

    if (displayMode == 3 || displayMode == 4)
        paintDecayLabels (g);
}

void LinearAnalysisComponent::paintDecayLabels (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    const int every = getDecayDrawStep();
    const int shown = (decaySlices - 1) / every + 1;
    // This is the time of the last drawn slice. For example, 11 slices drawn every 4 at 0.25 ms
    // end at 10 · 0.25 = 10 ms.
    const auto last = (shown - 1) * every * decayStepMs;
    const bool impulse = signalType.load() == SignalType::impulse;

    // The group delay says something only when it cannot be drawn.
    if (displayMode == 3 && impulse)
        return;

    const auto top = getCurrentAxes().y.getHighest();
    // A message explains a display that cannot be drawn with noise. Otherwise the decay describes
    // its image, coloured from 80 dB below the top (blue) to the top (red), or its waterfall.
    const auto text = displayMode == 3 ? juce::String ("The group delay needs the impulse (Delta)")
                    : ! impulse ? juce::String ("The decay needs the impulse (Delta)")
                    : showsDecayImage() ? "Decay: 0 ... " + juce::String (last, 1) + " ms after the onset across, frequency up; colour "
                                            + juce::String (top - 80.0, 0) + " dB (blue) ... " + juce::String (top, 0) + " dB (red)"
                    : "Decay: slices 0 ... " + juce::String (last, 1) + " ms after the onset, every "
                        + juce::String (every * decayStepMs, 1) + " ms, back to front; levels of the front slice";

    // The state is saved and restored so that this clip and colour do not carry over to anything
    // painted later.
    g.saveState();
    g.reduceClipRegion (getLocalBounds());
    g.setColour (textColour);
    g.drawText (text, juce::Rectangle<float> (area.getX() + 70.0f * s, area.getY() + 5.0f * s, area.getWidth() - 290.0f * s, 14.0f * s).toNearestInt(),
                juce::Justification::centredLeft, true);
    g.restoreState();
}

// The image is drawn from the first shown live engine that has a processor. It is rebuilt only
// when that engine, its latest block or the key changes, because paint runs far more often than
// blocks arrive.
void LinearAnalysisComponent::buildDecayImage()
{
    std::shared_ptr<AudioThread> engine;
    const auto threads = getLiveThreads();

    for (size_t i = 0; i < threads.size() && engine == nullptr; ++i)
        if (threads[i] != nullptr && threads[i]->processor != nullptr && isSourceShown ((int) i))
            engine = threads[i];

    const int width = graphArea.getWidth(), height = graphArea.getHeight();

    if (engine == nullptr || width < 1 || height < 1)
    {
        decayImage = {};
        imageEngine = nullptr;
        return;
    }

    const auto block = engine->blocksProcessed.load();
    const auto top = getCurrentAxes().y.getHighest();
    // The key holds every other input of the image: its size, the top of the colour range, the
    // slice step and count, and the smoothing.
    const auto key = juce::String (width) + "x" + juce::String (height) + " " + juce::String (top) + " " + juce::String (decayStepMs)
                     + " " + juce::String (decaySlices) + " " + analysis::FractionalOctaveSmoothing::getName (getSmoothing());

    if (decayImage.isValid() && engine.get() == imageEngine && block == imageBlock && key == imageKey)
        return;

    const int channels = juce::jmax (1, Measurement::getNumDrawnChannels (engine->processor));
    // The image is opaque RGB and cleared on creation, so a band with no slices stays black.
    decayImage = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (decayImage, juce::Image::BitmapData::writeOnly);
    // Frequency rows run from twice the bin spacing to Nyquist. For example, with 48 kHz and 4096
    // samples they run from about 23.4 Hz to 24 kHz.
    const double lowestHz = 2.0 * engine->sampleRate / engine->blockSize, highestHz = 0.5 * engine->sampleRate;

    // Each channel a band of its own, the first on top, frequency up in each.
    for (int c = 0; c < channels; ++c)
    {
        const auto& slices = LinearMeasurement::computeDecaySlices (*engine, c, decayStepMs, decaySlices, getSmoothing(), imageWorkspace);
        const int numSlices = (int) slices.levels.size();
        // Each channel gets an equal band with integer edges. For example, a height of 300 with 2
        // channels gives rows 0 to 149 and 150 to 299.
        const int y0 = height * c / channels, y1 = height * (c + 1) / channels;

        if (numSlices < 1)
            continue;

        for (int y = y0; y < y1; ++y)
        {
            // up runs from 0 on the band's bottom row to 1 on its top row, and the jmax keeps a
            // band one row high from dividing by zero.
            const double up = (double) (y1 - 1 - y) / juce::jmax (1, y1 - y0 - 1);
            const double hz = lowestHz * std::pow (highestHz / lowestHz, up);
            // The levels are read as 48 per octave above lowestHz. For example, twice lowestHz
            // gives bin 48.
            const int bin = juce::roundToInt (48.0 * std::log2 (hz / lowestHz));

            for (int x = 0; x < width; ++x)
            {
                // Each column picks the nearest slice, spread evenly across the width. For
                // example, with a width of 500 and 11 slices, x = 250 gives round(250/499 · 10) =
                // 5.
                const int slice = juce::roundToInt ((double) x / juce::jmax (1, width - 1) * (numSlices - 1));
                const auto& levels = slices.levels[(size_t) slice];
                const double level = bin >= 0 && bin < (int) levels.size() ? levels[(size_t) bin] : std::nan ("");
                // A finite level is coloured over the 80 dB below the top. A missing bin or a
                // non-finite level is drawn opaque black.
                const auto argb = std::isfinite (level) ? analysis::Sweep2DImage::levelToColour ((float) level, (float) (top - 80.0), (float) top)
                                                        : 0xff000000u;
                pixels.setPixelColour (x, y, juce::Colour (argb));
            }
        }
    }

    // These are recorded only after a full rebuild, so an early return from the empty case forces
    // a rebuild next time.
    imageEngine = engine.get();
    imageBlock = block;
    imageKey = key;
}

void LinearAnalysisComponent::paintDecayImage (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    // The image is built or reused before it is drawn; it comes out invalid when there is no shown
    // engine or the plot is empty.
    buildDecayImage();

    if (decayImage.isValid())
        g.drawImageAt (decayImage, graphArea.getX(), graphArea.getY());

    g.setColour (gridColour);
    g.drawRect (graphArea);

    // Time across (the span of the slices), frequency up in each channel's band.
    const int every = getDecayDrawStep();
    // The time axis ends at the last drawn slice, the same span the readout uses.
    const double lastMs = (double) ((decaySlices - 1) / every * every) * decayStepMs;

    for (int i = 0; i <= 10; ++i)
    {
        const auto x = area.getX() + area.getWidth() * (float) i / 10.0f;
        g.drawText (juce::String (lastMs * i / 10.0, 1) + " ms",
                    juce::Rectangle<float> (x - 30.0f * s, area.getBottom() + 5.0f * s, 60.0f * s, 11.0f * s).toNearestInt(),
                    juce::Justification::centred, true);
    }

    const auto axes = getCurrentAxes();
    // The number of bands is taken from the first live engine with a processor, with at least one
    // band.
    int channels = 1;

    for (const auto& thread : getLiveThreads())
        if (thread != nullptr && thread->processor != nullptr)
        {
            channels = juce::jmax (1, Measurement::getNumDrawnChannels (thread->processor));
            break;
        }

    for (int c = 0; c < channels; ++c)
    {
        const auto y0 = area.getY() + area.getHeight() * (float) c / (float) channels;
        const auto bandHeight = area.getHeight() / (float) channels;

        if (c > 0)
            g.drawHorizontalLine ((int) y0, area.getX(), area.getRight());

        for (auto f : frequencyTicks)
        {
            if (f < axes.x.getLowest() || f > axes.x.getHighest())
                continue;

            // Each tick is placed on a logarithmic scale within each band. For example, 632 Hz on
            // a 20 Hz to 20 kHz axis sits about halfway up.
            const auto up = (float) (std::log (f / axes.x.getLowest()) / std::log (axes.x.getHighest() / axes.x.getLowest()));
            const auto y = y0 + bandHeight * (1.0f - up);
            g.drawText (juce::String (f, 0) + " Hz",
                        juce::Rectangle<float> (area.getX() - 63.0f * s, y - 6.0f * s, 60.0f * s, 11.0f * s).toNearestInt(),
                        juce::Justification::centredRight, true);
        }

        // With two or more bands, the first is labelled "left" and every other "right".
        if (channels > 1)
            g.drawText (c == 0 ? "left" : "right", juce::Rectangle<float> (area.getX() + 5.0f * s, y0 + bandHeight - 16.0f * s, 60.0f * s, 12.0f * s).toNearestInt(),
                        juce::Justification::centredLeft, true);
    }
}

void LinearAnalysisComponent::paintImpulseGrid (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto area = graphArea.toFloat();
    const auto inverse = zoomTransform.inverted();
    const auto axes = analysis::LinearCurves::impulseAxes (blockSize, sampleRate);
    const auto timeEnd = axes.x.getHighest();

    g.setColour (gridColour);

    // The grid lines stay fixed in the plot. Their labels are read from the unzoomed position, so
    // zoom changes the times the lines show, and the x axis runs from 0 to the axis' highest time.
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

        // The y labels are normalised amplitude, +1 at the unzoomed top and −1 at the bottom.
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

    // The axis ends come from converting the normalised edges −1 and +1 through toAxisValues.
    float fMin = -1.0f, unused = -1.0f, fMax = 1.0f, unused2 = 1.0f;
    toAxisValues (fMin, unused);
    toAxisValues (fMax, unused2);

    g.setColour (gridColour);

    for (auto f : frequencyTicks)
    {
        // Because the ticks ascend, the loop can stop at the first one above Nyquist.
        if (f > sampleRate * 0.5)
            break;

        // The tick's position on the unzoomed logarithmic axis is then moved by the zoom, and a
        // line is drawn only when the zoomed position falls inside the plot.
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

    // The waterfall has fixed labels every 10 dB from the axis' lowest level, 9 in all, placed
    // through the front slice's squeeze and then through the zoom.
    if (displayMode == 4)
    {
        // The front slice's levels every 10 dB, where the squeezed front slice puts them.
        const auto axes = getCurrentAxes();

        for (int i = 0; i <= 8; ++i)
        {
            const auto dB = axes.y.getLowest() + 10.0 * i;
            const auto normalised = -1.0f + ((float) axes.y.toNormalised (dB) + 1.0f) * (1.0f - waterfallDepthY);
            const auto y = juce::Point<float> (area.getX(), area.getY() + area.getHeight() * (1.0f - normalised) * 0.5f).transformedBy (zoomTransform).y;

            g.drawText (juce::String (dB, 0) + " dB",
                        juce::Rectangle<float> (area.getX() - 63.0f * s, y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                        juce::Justification::centredRight, true);
            g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        }

        return;
    }

    // The nine lines are evenly spaced in the plot. The value of each is read from its unzoomed
    // position on the current axes, so zooming changes the values, not the lines.
    float values[9] {};

    for (int i = 0; i <= 8; ++i)
    {
        const auto y = area.getY() + area.getHeight() * (float) i / 8.0f;
        const auto unzoomedY = juce::Point<float> (area.getX(), y).transformedBy (inverse).y;
        float unusedX = 0.0f;
        values[i] = 1.0f - 2.0f * (unzoomedY - area.getY()) / area.getHeight();
        toAxisValues (unusedX, values[i]);
    }

    // As many decimals as tell neighbouring lines apart (a group delay of a few hundredths of
    // a millisecond, a zoomed magnitude), and never "-0".
    const auto step = std::abs (values[0] - values[1]);
    // Enough decimals are used to tell neighbouring lines apart, capped at 6. For example, a step
    // of 0.05 gives ceil(1.30) = 2 decimals and a step of 0.25 gives 1. A zero or non-finite step
    // adds none.
    const int neededDecimals = step > 0.0f && std::isfinite (step) ? juce::jlimit (0, 6, (int) std::ceil (-std::log10 (step))) : 0;
    // Phase and group delay keep at least 2 decimals, and the other displays at least 1.
    const int decimals = juce::jmax (phase || displayMode == 3 ? 2 : 1, neededDecimals);

    for (int i = 0; i <= 8; ++i)
    {
        const auto y = area.getY() + area.getHeight() * (float) i / 8.0f;
        // A value within a thousandth of a step of zero is drawn as 0, so that no label reads
        // "-0.0".
        const auto value = std::abs (values[i]) < 1.0e-3f * step ? 0.0f : values[i];

        g.drawText (phase ? juce::String (value, decimals) : displayMode == 3 ? juce::String (value, decimals) + " ms" : juce::String (value, decimals) + " dB",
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

    // The image follows the first engine's blocks.
    if (showsDecayImage())
    {
        const auto threads = getLiveThreads();

        for (const auto& thread : threads)
        {
            if (thread != nullptr)
            {
                if (thread.get() != imageEngine || thread->blocksProcessed.load() != imageBlock)
                    repaint (graphArea);

                break;
            }
        }
    }
}

void LinearAnalysisComponent::updateFollowingAxes()
{
    // Only group delay and decay have axes that follow the data, and only an impulse block gives
    // them curves.
    if (displayMode != 3 && displayMode != 4)
        return;

    if (signalType.load() != SignalType::impulse)
        return;

    const auto threads = getLiveThreads();
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    const auto oldAxes = getCurrentAxes();

    for (const auto& thread : threads)
    {
        // The source index is the thread's position in the list. Hidden sources and engines
        // without a processor do not widen the axis.
        if (thread == nullptr || thread->processor == nullptr || ! isSourceShown ((int) (&thread - threads.data())))
            continue;

        const int channels = Measurement::getNumDrawnChannels (thread->processor);
        // This is the block's length in ms, for example 4096 samples at 48 kHz give about 85.3 ms.
        const auto blockMs = (double) thread->blockSize / thread->sampleRate * 1000.0;

        for (int c = 0; c < channels; ++c)
        {
            if (displayMode == 4)
            {
                // For the decay only the top matters: it is taken from each channel's peak level.
                highest = juce::jmax (highest, LinearMeasurement::peakLevelDb (*thread, c));
                continue;
            }

            // On an axis of −1 … +1 ms a curve's y is its delay in ms.
            auto options = getCurveOptions (thread.get());
            options.smoothing = getSmoothing();
            options.groupDelayLowestMs = -1.0;
            options.groupDelayHighestMs = 1.0;
            LinearMeasurement::computeCurve (*thread, c, options, axisWorkspace, axisCurve);

            for (const auto& p : axisCurve)
            {
                // A delay beyond the block is no delay this block can show.
                if (std::isfinite (p.y) && std::abs (p.y) <= blockMs)
                {
                    lowest = juce::jmin (lowest, (double) p.y);
                    highest = juce::jmax (highest, (double) p.y);
                }
            }
        }
    }

    {
        // The stored graphs shown stay in view.
        const juce::ScopedLock sl (curveLock);

        for (const auto& curve : storedCurves)
        {
            for (const auto& p : curve)
            {
                if (! std::isfinite (p.y))
                    continue;

                // Stored curves are held in normalised units on the old axes. Decay points first
                // have the squeeze undone, then each is read back to a value, and group delay
                // values beyond 10⁴ are left out.
                auto y = displayMode == 4 ? (p.y + 1.0f) / (1.0f - waterfallDepthY) - 1.0f : p.y;
                const auto value = oldAxes.y.toAxis (y);

                if (displayMode == 4 || std::abs (value) <= 1.0e4)
                {
                    lowest = juce::jmin (lowest, value);
                    highest = juce::jmax (highest, value);
                }
            }
        }
    }

    // highest starts at −infinity, so a non-finite value means nothing was collected and the axes
    // stay as they are.
    if (! std::isfinite (highest))
        return;

    double newLow = 0.0, newHigh = 0.0;

    if (displayMode == 4)
    {
        // The decay range is always 80 dB below the top that decayTopFor derives from the highest
        // peak.
        newHigh = analysis::LinearCurves::decayTopFor (highest);
        newLow = newHigh - 80.0;
    }
    else
    {
        // Half a sample at the engine's rate at least: a flat 0 ms still has an axis.
        const auto axis = analysis::LinearCurves::followingAxis (lowest, highest, 500.0 / sampleRate);
        // The minimum span is 500/rate ms, for example about 0.0104 ms at 48 kHz, which is half a
        // sample.
        newLow = axis.getLowest();
        newHigh = axis.getHighest();
    }

    // An unchanged axis needs no pause, rescale or repaint.
    if (newLow == oldAxes.y.getLowest() && newHigh == oldAxes.y.getHighest())
        return;

    {
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const auto newAxis = analysis::AxisMapping::linear (newLow, newHigh);

        {
            const juce::ScopedLock sl (curveLock);

            for (auto& curve : storedCurves)
            {
                for (auto& p : curve)
                {
                    if (! std::isfinite (p.y))
                        continue;

                    // Stored curves are moved so that they keep their values on the new axes. For
                    // the decay, 1 dB is 2/80 of the normalised range, scaled by the squeeze, so a
                    // top 10 dB higher moves each point down by 0.25·(1 − depth). For group delay,
                    // each point is read on the old axis and placed on the new one.
                    if (displayMode == 4)
                        p.y -= (float) ((newHigh - oldAxes.y.getHighest()) * 2.0 / 80.0) * (1.0f - waterfallDepthY);
                    else
                        p.y = (float) newAxis.toNormalised (oldAxes.y.toAxis (p.y));
                }
            }
        }

        // These atomics feed getCurveOptions, so the next frame draws on the new axes.
        if (displayMode == 4)
            decayTop = newHigh;
        else
        {
            groupDelayLowest = newLow;
            groupDelayHighest = newHigh;
        }
    }

    updateReadout();
    repaint();
}

void LinearAnalysisComponent::updateLatencyNotes()
{
    // Every refresh also refits the following axes, which lets the group delay and decay axes
    // follow new blocks.
    updateFollowingAxes();

    const auto threads = getLiveThreads();
    const bool impulse = signalType.load() == SignalType::impulse;
    bool changed = false;

    for (size_t i = 0; i < threads.size(); ++i)
    {
        // Each source keeps the engine and block its note was last computed from.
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
            // Without an engine or an impulse the note clears, and the block is marked as seen.
            // After a return to the impulse, the next estimate therefore waits for a block not
            // seen yet.
            state.engine = thread.get();
            state.blockSeen = thread != nullptr ? thread->blocksProcessed.load() : 0;
        }

        // A repaint is needed only when some note changed.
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
        // resultLock is held while the left output and its spectrum are read, so that both come
        // from the same block.
        const juce::ScopedLock sl (engine.resultLock);
        const double* samples = engine.outputLeft.get();

        // A silent block (a muted path, a plug-in that outputs nothing) has no delay to tell.
        if (samples == nullptr || std::none_of (samples, samples + n, [] (double v) { return v != 0.0; }))
            return {};

        // The estimate the measurer reports, from the same block the view draws.
        measured = LinearMeasurement::estimateDelay (samples, engine.getOutputSpectrum (0), n);
    }

    // A measured delay within one sample of the reported one gives no note.
    if (std::abs (measured - reported) <= 1.0)
        return {};

    // The measured delay is rounded to hundredths and shown as a whole number when it is within
    // 0.005 of one. For example, 128.004 reads "128" and 127.456 reads "127.46".
    const auto rounded = std::round (measured * 100.0) / 100.0;
    const auto measuredText = std::abs (rounded - std::round (rounded)) < 0.005 ? juce::String (juce::roundToInt (rounded))
                                                                                : juce::String (rounded, 2);
    return "Latency: reported " + juce::String (reported) + ", measured " + measuredText + " samples";
}

juce::String LinearAnalysisComponent::getLatencyNote (int source) const
{
    // The source is clamped to the three stored states, 0 to 2.
    return latencyStates[juce::jlimit (0, 2, source)].note;
}

juce::int64 LinearAnalysisComponent::getLatencyBlockSeen (int source) const
{
    return latencyStates[juce::jlimit (0, 2, source)].blockSeen;
}

void LinearAnalysisComponent::paintLatencyNotes (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto x = (float) graphArea.getX() + 5.0f * s;
    const auto height = 12.0f * s;
    // The notes begin 26 pixels (scaled) below the plot, one per line, and stop short of the group
    // delay's label on the right.
    auto y = (float) graphArea.getBottom() + 26.0f * s;
    // One note a line, left of the acoustics row (and of the group delay's label).
    const auto right = (float) groupDelayToggle.getX() - 34.0f * s;

    for (int source = 0; source < 3; ++source)
    {
        const auto& note = latencyStates[source].note;

        if (note.isEmpty())
            continue;

        // A swatch of the path's curve colour says whose note it is; the text stays quiet.
        g.setColour (OpenGLGraph::colourForCurve (source, 0, analysisMode.load()));
        // The swatch is 10 × 3 pixels, centred on the line's height.
        g.fillRect (juce::Rectangle<float> (x, y + 0.5f * height - 1.5f * s, 10.0f * s, 3.0f * s));

        const auto textX = x + 14.0f * s;
        g.setColour (textColour);
        g.drawText (note, juce::Rectangle<float> (textX, y, juce::jmax (0.0f, right - textX), height), juce::Justification::centredLeft, true);
        y += height;
    }

    // The colour is left at textColour for whatever is painted next.
    g.setColour (textColour);
}
