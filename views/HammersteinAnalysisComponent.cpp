/*
 * Identifies each live engine's Hammerstein branch filters from its sweep capture and plots them.
 * While the tab is showing, the timer runs analyseNow once a second. It takes the order from the
 * selector, drops records of engines that are gone, and for each engine with a new capture copies
 * the capture, checks the count again and analyses the copy. The new spectra are swapped into that
 * engine's record under modelLock while the graph is paused. The render thread's calculateCurves
 * solves the curves for the current order from those records. Paint draws a log-frequency and dB
 * grid and the legend, and the store button keeps every branch of every engine.
 */
#include "views/HammersteinAnalysisComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Ascending: paint stops at the first tick above Nyquist, so a value out of order would hide
    // the ticks after it.
    const double frequencyTicks[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000 };

    /** Palette colour n with its hue raised: the second slot's variant of a branch colour. */
    juce::Colour hueShifted (juce::Colour colour)
    {
        // Used by the legend for the second engine's lines, e.g. a hue of 0.5 becomes 0.575 with
        // saturation, brightness and alpha unchanged.
        return juce::Colour (colour.getHue() + 0.075f, colour.getSaturation(), colour.getBrightness(), colour.getAlpha());
    }
}

//==============================================================================
HammersteinAnalysisComponent::HammersteinAnalysisComponent()
{
    analysisMode = AnalysisMode::hammerstein;
    signalType = SignalType::impulse;

    readout.setFont (12.0f);
    readout.setSize (100, 12);
    readout.setInterceptsMouseClicks (false, false);
    // Added hidden; showReadoutLater shows it only while the mouse is inside the graph area.
    addChildComponent (readout);

    // Each item's ID is its order, so analyseNow can read the order straight from getSelectedId.
    for (int k = analysis::HammersteinModel::minOrder; k <= analysis::HammersteinModel::maxOrder; ++k)
        orderSelector.addItem ("Order: " + juce::String (k), k);

    // The selector has no listener: a new choice takes effect on the next timer tick, which
    // compares it with `order`.
    orderSelector.setSelectedId (order, juce::dontSendNotification);
    addAndMakeVisible (orderSelector);

    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    storeButton.addListener (this);
    addAndMakeVisible (storeButton);
    setUpStoredGraphsList();

    // The first analysis comes one period after construction, not at once.
    startAnalysisTimer();
    applyColourScheme();
}

HammersteinAnalysisComponent::~HammersteinAnalysisComponent()
{
    // The timer goes first so that no further tick pauses or analyses for a graph that
    // stopRendering then shuts down.
    stopTimer();
    stopRendering();
}

//==============================================================================
void HammersteinAnalysisComponent::engineChanged (const std::shared_ptr<AudioThread>&)
{
    // The new engine itself is picked up by the next tick; here only records that no longer match
    // a live slot are dropped, so a replaced engine's curves are not drawn again.
    dropModelsOfGoneEngines();
}

void HammersteinAnalysisComponent::dropModelsOfGoneEngines()
{
    // A record stays only while its engine is alive and still one of this view's three: an
    // engine replaced or unloaded takes its spectra with it, whoever still holds it.
    const auto live = getLiveThreads();
    const juce::ScopedLock sl (modelLock);

    // A record goes when its weak reference has expired or its engine is no longer among the three
    // live slots, even if something else keeps that engine alive.
    models.erase (std::remove_if (models.begin(), models.end(), [&] (const std::unique_ptr<EngineModel>& m)
    {
        const auto engine = m->engine.lock();
        return engine == nullptr || std::find (live.begin(), live.end(), engine) == live.end();
    }), models.end());
}

// Callers hold modelLock. Records are unique per engine because analyse adds one only after this
// search found none, under the same lock.
HammersteinAnalysisComponent::EngineModel* HammersteinAnalysisComponent::findModel (const AudioThread* engine)
{
    // Addresses are compared only for records whose engine is still alive: two living
    // engines never share an address, and a dead one's record never matches.
    for (auto& m : models)
        if (m->address == engine && ! m->engine.expired())
            return m.get();

    return nullptr;
}

// Locked because models changes on the message thread while calculateCurves reads it on the render
// thread.
int HammersteinAnalysisComponent::getNumModels() const
{
    const juce::ScopedLock sl (modelLock);
    return (int) models.size();
}

int HammersteinAnalysisComponent::getOrder() const
{
    const juce::ScopedLock sl (modelLock);
    return order;
}

//==============================================================================
void HammersteinAnalysisComponent::timerCallback()
{
    // A hidden tab does no work: the next look after it is shown again catches up.
    if (isShowing())
        analyseNow();
}

void HammersteinAnalysisComponent::refreshFigures()
{
    // The readout follows the model's curves under a still mouse.
    postReadout();
}

int HammersteinAnalysisComponent::analyseNow()
{
    // 0 when nothing is selected; the range test below then leaves the order as it is.
    const int selected = orderSelector.getSelectedId();

    if (selected >= analysis::HammersteinModel::minOrder && selected <= analysis::HammersteinModel::maxOrder
         && selected != getOrder())
    {
        {
            // Order is written under modelLock, the lock calculateCurves takes, with drawing
            // paused so no frame mixes two orders.
            OpenGLGraph::ScopedPause pause (*openGLGraph);
            const juce::ScopedLock sl (modelLock);
            order = selected;
        }

        repaint();
    }

    // Pruning first means an engine replaced since the last tick is not analysed into an old
    // record.
    dropModelsOfGoneEngines();

    int analysed = 0;

    // Slots without an engine are null and skipped.
    for (auto& engine : getLiveThreads())
        if (engine != nullptr && analyse (engine))
            ++analysed;

    // Idle ticks that found nothing new neither rebuild the curves nor repaint.
    if (analysed > 0)
    {
        curvesChanged();
        repaint();
    }

    return analysed;
}

// Returns true only when a new capture was copied, analysed and stored for this engine; every
// early return leaves the record as it was, so the next tick tries again.
bool HammersteinAnalysisComponent::analyse (const std::shared_ptr<AudioThread>& engine)
{
    // Read before the pointer: a capture published in between only makes the check below
    // stricter.
    const auto published = engine->capturesCompleted.load();

    {
        const juce::ScopedLock sl (modelLock);

        // A record's analysedCapture starts at -1, so an engine's first publication is always
        // analysed.
        if (auto* m = findModel (engine.get()); m != nullptr && m->analysedCapture == published)
            return false;   // nothing new since the last analysis
    }

    // Waits, yielding, while the engine reports it is publishing, so the pointer read next belongs
    // to a finished publication.
    while (engine->hammersteinPublishing.load())
        juce::Thread::yield();

    const double* capture = engine->hammersteinLeft.load();

    // No capture published yet: no record is made.
    if (capture == nullptr)
        return false;

    analysis::HammersteinSweep sweep;
    sweep.duration = engine->hammersteinDuration;
    sweep.startFrequency = engine->hammersteinStart;
    sweep.endFrequency = engine->hammersteinEnd;
    sweep.sampleRate = engine->sampleRate;
    sweep.amplitude = engine->harmonicAmplitude.load();

    const int length = sweep.getLength();

    // The copy below reads `length` doubles from the capture, so the sweep must fit the engine's
    // buffer; three samples or fewer are not analysed.
    if (length <= 3 || (size_t) length > engine->hammersteinBufferLeft[0].size())
        return false;

    // assign reuses the vector's storage from earlier ticks.
    captureCopy.assign (capture, capture + length);

    // The engine rotates three capture buffers and starts rewriting the one published at
    // `published` only after two more publications; a copy made before that is whole. At
    // the fastest pace that can happen within one copy, so the count is checked again.
    if (engine->capturesCompleted.load() > published + 1)
        return false;

    // Every harmonic the selector can ask for, so that raising the order never needs
    // spectra that this capture did not give.
    if (! model.analyse (captureCopy.data(), sweep, analysis::HammersteinModel::maxOrder, workSpectra))
        return false;

    {
        // Pause and lock as for the order change: the render thread never sees a record half
        // swapped.
        OpenGLGraph::ScopedPause pause (*openGLGraph);
        const juce::ScopedLock sl (modelLock);
        auto* m = findModel (engine.get());

        if (m == nullptr)
        {
            // First analysis of this engine: the record keeps a weak reference for lifetime and
            // the address for lookup.
            models.push_back (std::make_unique<EngineModel>());
            m = models.back().get();
            m->engine = engine;
            m->address = engine.get();
        }

        // The record takes the new spectra and workSpectra gets the old ones, which the next
        // analysis overwrites.
        std::swap (m->spectra, workSpectra);
        // The count read before copying, so this same capture is skipped from the next tick on.
        m->analysedCapture = published;
    }

    ++analysesDone;
    return true;
}

//==============================================================================
int HammersteinAnalysisComponent::getNumPoints (AudioThread* thread)
{
    // Every branch curve has the model's fixed number of points.
    return thread == nullptr ? 0 : analysis::HammersteinModel::numCurvePoints;
}

ParentTabComponent::Curves& HammersteinAnalysisComponent::calculateCurves (int& numCurves, AudioThread* thread)
{
    // Lock order is curveComputationLock, then modelLock; buttonClicked takes curveLock before
    // both, and no path here takes them the other way round.
    const juce::ScopedLock cl (curveComputationLock);
    const juce::ScopedLock sl (modelLock);
    // Zero first, so every early return draws nothing.
    numCurves = 0;

    if (thread == nullptr)
        return currentCurves;

    const auto* m = findModel (thread);

    if (m == nullptr)
        return currentCurves;   // not analysed yet: no curves rather than another engine's

    // 0 when the spectra hold fewer harmonics than the order.
    const int count = analysis::HammersteinModel::computeBranchCurves (m->spectra, order, thread->sampleRate, branchCurves);

    // currentCurves only grows; entries beyond `count` stay from earlier frames and are excluded
    // by numCurves.
    if ((int) currentCurves.size() < count)
        currentCurves.resize ((size_t) count);

    for (int n = 0; n < count; ++n)
    {
        const auto& source = branchCurves[(size_t) n];
        auto& curve = currentCurves[(size_t) n];
        // Each branch point is copied into the base class's curve point type, one to one.
        curve.resize (source.size());

        for (size_t i = 0; i < source.size(); ++i)
            curve[i] = { source[i].x, source[i].y };
    }

    numCurves = count;
    return currentCurves;
}

void HammersteinAnalysisComponent::toAxisValues (float& x, float& y)
{
    // Callers pass normalised values, -1 and 1 giving the plot's lower and upper frequency and
    // level; the axes follow this view's sample rate.
    analysis::HammersteinModel::axes (sampleRate).toAxisValues (x, y);
}

void HammersteinAnalysisComponent::applyColourScheme()
{
    readout.setColour (juce::Label::textColourId, textColour);
    orderSelector.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    orderSelector.setColour (juce::ComboBox::textColourId, textColour);
    orderSelector.setColour (juce::ComboBox::arrowColourId, textColour);
    storeButton.setColour (juce::TextButton::textColourOffId, getLookAndFeel().findColour (juce::Label::textColourId));
    repaint();
}

//==============================================================================
void HammersteinAnalysisComponent::mouseMove (const juce::MouseEvent& e)
{
    // Kept in view pixels so postReadout can place the readout by the mouse.
    const auto p = localPoint (e, e.position);
    mouseX = p.x;
    mouseY = p.y;

    // The values are read in unzoomed coordinates so they match the axis labels' scale.
    const auto unzoomed = p.transformedBy (zoomTransform.inverted());
    const auto area = graphArea.toFloat();

    if (area.isEmpty())
        return;

    float fMin = -1.0f, yMin = -1.0f, fMax = 1.0f, yMax = 1.0f;
    toAxisValues (fMin, yMin);
    toAxisValues (fMax, yMax);

    // Linear in dB from the bottom edge: with yMin −120, yMax 0 and a 400-pixel plot, a point 100
    // pixels above the bottom gives −120 + 120·100/400 = −90 dB.
    readoutLevel = yMin - (yMax - yMin) * (unzoomed.y - area.getBottom()) / area.getHeight();
    // Logarithmic in frequency: fMin·(fMax/fMin)^(dx/width); with a 20 Hz to 20 kHz span the
    // middle pixel reads about 632 Hz.
    readoutFrequency = fMin * std::exp ((unzoomed.x - area.getX()) * std::log (fMax / fMin) / area.getWidth());
}

void HammersteinAnalysisComponent::buttonClicked (juce::Button* button)
{
    if (button != &storeButton)
        return;

    // Every branch is stored, each under its own name (the base class stores channels).
    const char* baseNames[] = { "Plugin1", "Plugin2", "Hardware" };
    // Slot index i matches baseNames[i].
    auto threads = getLiveThreads();

    {
        // curveLock guards the stored names, colours and curves while they grow.
        const juce::ScopedLock sl (curveLock);
        auto& stored = *storedGraphsModel;

        for (size_t i = 0; i < threads.size(); ++i)
        {
            // NaN or infinity make no curve worth keeping.
            if (threads[i] == nullptr || hasNonFiniteOutput (threads[i].get()))
                continue;

            Curves curves;
            int numCurves = 0;
            {
                // JUCE's CriticalSection is re-entrant, so calculateCurves taking this lock again
                // on the same thread does not block.
                const juce::ScopedLock cl (curveComputationLock);
                auto& c = calculateCurves (numCurves, threads[i].get());
                // Only the first numCurves entries are this engine's branches; the rest are left
                // over from earlier frames.
                curves.assign (c.begin(), c.begin() + juce::jlimit (0, (int) c.size(), numCurves));
            }

            // The next number after the highest stored one for this source: names "Plugin1 #1
            // G(1)" and "Plugin1 #2 G(3)" give number 3, since the text after "#" starts with the
            // number.
            int number = 1;
            for (auto& name : stored.names)
                if (name.startsWith (juce::String (baseNames[i]) + " #"))
                    number = juce::jmax (number, name.fromFirstOccurrenceOf ("#", false, false).getIntValue() + 1);

            for (size_t n = 0; n < curves.size(); ++n)
            {
                storedCurves.push_back (curves[n]);
                // A darker shade of the branch's colour tells stored curves from live ones.
                stored.colours.add (curvePalette[n % 11].darker (0.6f).withAlpha ((juce::uint8) 255));
                stored.names.add (juce::String (baseNames[i]) + " #" + juce::String (number) + " G(" + juce::String ((int) n + 1) + ")");
            }
        }
    }

    // The list is refreshed after curveLock is released.
    storedGraphsList.updateContent();
    storedGraphsList.repaint();
}

void HammersteinAnalysisComponent::postReadout()
{
    const auto mouse = getMouseXYRelative();
    // Outside the graph the readout is hidden; inside it sits 60 pixels left of and 12 above the
    // mouse.
    const bool hide = ! graphArea.contains (mouse);
    const auto text = juce::String (readoutLevel, 1) + " dB/" + juce::String (readoutFrequency, 1) + " Hz";
    const auto x = (int) (mouseX - 60.0f), y = (int) (mouseY - 12.0f);

    showReadoutLater (readout, hide, text, { x, y });
}

//==============================================================================
void HammersteinAnalysisComponent::resized()
{
    const auto s = uiScale;
    updateGraphArea();
    // Pinned 100 scaled pixels from the right edge.
    orderSelector.setBounds ((int) ((float) getWidth() - 100.0f * s), (int) (5.0f * s), (int) (85.0f * s), (int) (20.0f * s));
    storeButton.setBounds (getStoreButtonArea());
    // Left of the legend.
    storedGraphsList.setBounds (graphArea.getRight() - 330, graphArea.getY() + 5, 200, 300);
    openGLGraph->setBounds (graphArea);
}

void HammersteinAnalysisComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    // Nothing else is drawn when either base-class step declines.
    if (! paintBackground (g) || ! paintFrame (g))
        return;

    const auto s = uiScale;
    const auto area = graphArea.toFloat();

    float fMin = -1.0f, yMin = -1.0f, fMax = 1.0f, yMax = 1.0f;
    toAxisValues (fMin, yMin);
    toAxisValues (fMax, yMax);
    // A tick's x is left + width·ln(f/fMin)·q; over 20 Hz to 20 kHz, 1000 Hz lands at ln 50 / ln
    // 1000 ≈ 0.57 of the width.
    const float q = 1.0f / std::log (fMax / fMin);

    g.setColour (gridColour);

    for (auto f : frequencyTicks)
    {
        if (f > sampleRate * 0.5)
            break;

        auto x = area.getX() + area.getWidth() * std::log ((float) f / fMin) * q;
        // Zoom is applied after the log mapping, and ticks pushed outside the plot are skipped.
        x = juce::Point<float> (x, area.getY()).transformedBy (zoomTransform).x;

        if (x >= area.getX() && x < area.getRight())
        {
            g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
            g.drawText (juce::String (f) + " Hz",
                        juce::Rectangle<float> (x - 30.0f * s, area.getBottom() + 5.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                        juce::Justification::centred, true);
        }
    }

    // Nine evenly spaced rows whose labels go from yMax down to yMin; the top and bottom rows get
    // a label but no line.
    for (int j = 0; j <= 8; ++j)
    {
        auto y = area.getY() + area.getHeight() * (float) j / 8.0f;
        y = juce::Point<float> (area.getX(), y).transformedBy (zoomTransform).y;

        if (y >= area.getY() && y < area.getBottom())
        {
            g.drawText (juce::String (yMax - (float) j / 8.0f * (yMax - yMin), 1) + " dB",
                        juce::Rectangle<float> (area.getX() - 63.0f * s, y - 6.0f * s, 60.0f * s, 11.0f * s).toType<int>(),
                        juce::Justification::centredRight, true);

            if (j >= 1 && j <= 7)
                g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        }
    }

    // Each paint places the readout again, so it follows curves that change under a still mouse.
    postReadout();
    paintLegend (g);
}

void HammersteinAnalysisComponent::paintLegend (juce::Graphics& g)
{
    const auto live = getLiveThreads();
    // Only the first two slots decide how the legend draws; the hardware slot has no effect on it.
    const bool first = live[0] != nullptr, second = live[1] != nullptr;
    const int k = getOrder();
    const auto area = graphArea;

    // One row per branch, 20 pixels apart, for the order in force.
    for (int n = 1; n <= k; ++n)
    {
        const auto colour = curvePalette[(n - 1) % 11];
        const float y = (float) (area.getY() + 20 * n);
        const float x0 = (float) (area.getRight() - 100), x1 = (float) (area.getRight() - 50);

        // Both engines live: two lines per row, the plain colour for the first, the hue-shifted
        // one for the second; with only one of them, a single line in that engine's colour.
        if (first && second)
        {
            g.setColour (colour);
            g.drawLine (x0, y - 3.0f, x1, y - 3.0f);
            g.setColour (hueShifted (colour));
            g.drawLine (x0, y + 3.0f, x1, y + 3.0f);
        }
        else
        {
            g.setColour (second ? hueShifted (colour) : colour);
            g.drawLine (x0, y, x1, y);
        }

        g.drawText ("G(" + juce::String (n) + ")", juce::Rectangle<float> ((float) area.getRight() - 45.0f, y - 6.0f, 50.0f, 12.0f).toType<int>(),
                    juce::Justification::centred, true);
    }
}
