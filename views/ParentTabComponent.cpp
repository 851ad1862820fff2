/*
 * Base for the analysis tabs: holds up to three engines (first slot, second slot, hardware) as
 * weak pointers, and owns an OpenGLGraph that, while any engine is live, asks computeCurvesOf →
 * calculateCurves for each source's curves. It keeps the stored graphs under curveLock, turns
 * mouse drags and wheel moves into a zoom transform, and places readouts. It also shows a message
 * over the graph for any shown source with non-finite output. Anything the render thread reads
 * (graph area, zoom, selection) changes inside an OpenGLGraph::ScopedPause, and the active flag
 * changes under paintLock. The graph's pacer, or the 5 Hz GraphMessageWatcher while the graph is
 * not showing, calls look() to find new graph messages, and getContentStamp hashes engine counters
 * so a changed engine state shows up as a new stamp.
 */
#include "views/ParentTabComponent.h"
#include "views/StoredGraphsListBoxModel.h"
#include "context/UiContext.h"
#include "engine/AudioThread.h"
#include "render/OpenGLGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

ParentTabComponent::ParentTabComponent()
    : openGLGraph (std::make_unique<OpenGLGraph> (*this))
{
    setOpaque (true);
    // The model receives this view both as its Owner and as the component, along with the list it
    // fills.
    storedGraphsModel = std::make_unique<StoredGraphsListBoxModel> (static_cast<StoredGraphsListBoxModel::Owner&> (*this), storedGraphsList, *this);

    openGLGraph->setUseOpenGL (true);
    // The graph takes no clicks itself: its mouse events reach this view through the listener, and
    // graphMouseWatcher hears this view and all its nested children.
    openGLGraph->setInterceptsMouseClicks (false, false);
    openGLGraph->addMouseListener (this, false);
    addMouseListener (&graphMouseWatcher, true);

}

ParentTabComponent::~ParentTabComponent()
{
    // The watcher timer stops first so look() cannot run while the rest is taken down; the model
    // is detached from the list before either goes.
    graphMessageWatcher.stopTimer();
    stopRendering();
    storedGraphsList.setModel (nullptr);
    openGLGraph->removeMouseListener (this);
    removeMouseListener (&graphMouseWatcher);
}

void ParentTabComponent::stopRendering()
{
    openGLGraph->stopDrawing();
}

//==============================================================================
void ParentTabComponent::takeThread (std::weak_ptr<AudioThread>& member, std::shared_ptr<AudioThread> thread)
{
    // A weak pointer: the view never keeps an engine alive.
    member = thread;

    if (thread != nullptr)
    {
        // Block size and rate are those of the engine handed in last, whichever slot it went to.
        blockSize = thread->blockSize;
        sampleRate = thread->sampleRate;

        // The graph is added only once, when the first engine arrives, and sent to the back so
        // sliders and labels stay above it.
        if (openGLGraph->getParentComponent() != this)
        {
            openGLGraph->setVisible (true);
            addChildComponent (openGLGraph.get(), -1);
            openGLGraph->toBack();
        }
    }
    else if (! hasLiveThread())
    {
        // Hidden first, while it still belongs to the window: that takes its GL context down.
        // Taken down only after the graph has left the window, JUCE's X11 context cannot
        // reach the window any more and leaves its GL window and its expose listener behind,
        // and the window's next expose event calls into the freed listener.
        openGLGraph->setVisible (false);
        removeChildComponent (openGLGraph.get());
    }

    // A frame and a repaint for the changed source, then the subclass hook, then watchFigures,
    // which may start the message watcher for a view that now has an engine.
    curvesChanged();
    repaint();
    engineChanged (thread);
    watchFigures();
}

void ParentTabComponent::setFirstSlotThread (std::shared_ptr<AudioThread> thread)  { takeThread (firstSlotThread, std::move (thread)); }
void ParentTabComponent::setSecondSlotThread (std::shared_ptr<AudioThread> thread) { takeThread (secondSlotThread, std::move (thread)); }
void ParentTabComponent::setHardwareThread (std::shared_ptr<AudioThread> thread)   { takeThread (hardwareThread, std::move (thread)); }

std::vector<std::shared_ptr<AudioThread>> ParentTabComponent::getLiveThreads() const
{
    // Always three entries in slot order (0 first slot, 1 second slot, 2 hardware), null where an
    // engine has expired; every source index in this class refers to this order.
    return { firstSlotThread.lock(), secondSlotThread.lock(), hardwareThread.lock() };
}

bool ParentTabComponent::hasLiveThread() const
{
    for (auto& t : getLiveThreads())
        if (t != nullptr)
            return true;

    return false;
}

void ParentTabComponent::applyModeToThreads()
{
    for (auto& thread : getLiveThreads())
        if (thread != nullptr)
            thread->applyAnalysisMode (analysisMode.load(), signalType.load());
}

//==============================================================================
bool ParentTabComponent::hasLiveSource (int source) const
{
    // The index is clamped: −1 reads the first slot and 5 the hardware.
    return getLiveThreads()[(size_t) juce::jlimit (0, 2, source)] != nullptr;
}

const CurveSource::Curves* ParentTabComponent::computeCurvesOf (int source, int& numCurves)
{
    numCurves = 0;

    // Held for the computation: the engine must not go while its buffers are read.
    auto thread = getLiveThreads()[(size_t) juce::jlimit (0, 2, source)];

    // NaN or infinity make no curve worth drawing: the graph says so instead.
    if (thread == nullptr || hasNonFiniteOutput (thread.get()))
        return nullptr;

    // Points at the curves calculateCurves keeps, with numCurves telling how many of them count.
    return &calculateCurves (numCurves, thread.get());
}

juce::Colour ParentTabComponent::getStoredCurveColour (int index) const
{
    const auto& colours = storedGraphsModel->colours;

    // The stored colour is made opaque; an index outside the model gives transparent black.
    return juce::isPositiveAndBelow (index, colours.size()) ? colours.getUnchecked (index).withAlpha ((juce::uint8) 255)
                                                            : juce::Colours::transparentBlack;
}

juce::uint64 ParentTabComponent::getContentStamp() const
{
    // FNV-1a over everything that changes the curves without passing through this view.
    juce::uint64 stamp = 14695981039346656037ull;
    auto mix = [&stamp] (juce::uint64 value) { stamp = (stamp ^ value) * 1099511628211ull; };

    for (auto& thread : getLiveThreads())
    {
        // The engine's address is mixed in even when null, so handing in or losing an engine
        // changes the stamp.
        mix ((juce::uint64) reinterpret_cast<std::uintptr_t> (thread.get()));

        if (thread != nullptr)
        {
            // Only views that draw every block let each new block change the stamp; the others
            // change it only when a capture or series completes.
            if (drawsEveryBlock())
                mix ((juce::uint64) thread->blocksProcessed.load());

            mix ((juce::uint64) thread->capturesCompleted.load());
            mix ((juce::uint64) thread->performanceSeriesCompleted.load());
            mix (thread->sweep2DReady.load() ? 1u : 0u);
            mix (hasNonFiniteOutput (thread.get()) ? 1u : 0u);
        }
    }

    // The four show flags packed as bits, giving one value from 0 to 15.
    mix ((showFirstSlot ? 1u : 0u) | (showSecondSlot ? 2u : 0u) | (showHardware ? 4u : 0u) | (showDifference ? 8u : 0u));
    mix ((juce::uint64) analysisMode.load());
    mix ((juce::uint64) signalType.load());

    // The settings panel's colour selectors change the curve colours and tell no view.
    for (int i = 0; i < 6; ++i)
        mix ((juce::uint64) curveColour (i).getARGB());

    return stamp;
}

void ParentTabComponent::curvesChanged() noexcept
{
    // Asks the graph for a new frame.
    openGLGraph->requestFrame();
}

void ParentTabComponent::keepStoredGraphs (StoredSet& set)
{
    // Copies, not moves: the set and the shown graphs stay independent.
    const juce::ScopedLock sl (curveLock);
    set.curves = storedCurves;
    set.names = storedGraphsModel->names;
    set.colours = storedGraphsModel->colours;
}

void ParentTabComponent::showStoredGraphs (const StoredSet& set)
{
    const juce::ScopedLock sl (curveLock);
    storedCurves = set.curves;
    storedGraphsModel->names = set.names;
    storedGraphsModel->colours = set.colours;
}

void ParentTabComponent::swapStoredGraphs (StoredSet& leaving, const StoredSet& entering)
{
    // juce::CriticalSection is re-entrant, so the nested locks in keep and show succeed, and
    // holding it here makes the swap one step for any other holder of curveLock.
    const juce::ScopedLock sl (curveLock);
    keepStoredGraphs (leaving);
    showStoredGraphs (entering);
}

juce::Rectangle<int> ParentTabComponent::getStoreButtonArea() const
{
    const auto s = uiScale;
    // The store button sits 5 scaled pixels inside the plot's top-left corner.
    return { (int) ((float) graphArea.getX() + 5.0f * s), (int) ((float) graphArea.getY() + 5.0f * s),
             (int) (60.0f * s), (int) (16.0f * s) };
}

void ParentTabComponent::setButtonTextColours (juce::TextButton& button, juce::Colour text)
{
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text.brighter (0.4f));
}

void ParentTabComponent::setSliderColours (std::initializer_list<juce::Slider*> sliders)
{
    // On white the track and background get fixed greys; otherwise they take the colours of a
    // freshly built slider, which restores the defaults after leaving white.
    const bool white = backgroundColour == juce::Colours::white;
    const juce::Slider fresh;

    for (auto* slider : sliders)
    {
        slider->setColour (juce::Slider::textBoxTextColourId, textColour);
        slider->setColour (juce::Slider::trackColourId, white ? juce::Colour (0xffd3d3d3) : fresh.findColour (juce::Slider::trackColourId));
        slider->setColour (juce::Slider::backgroundColourId, white ? juce::Colour (0xff555555) : fresh.findColour (juce::Slider::backgroundColourId));
    }
}

void ParentTabComponent::setTickColours (std::initializer_list<juce::ToggleButton*> toggles)
{
    for (auto* toggle : toggles)
    {
        toggle->setColour (juce::ToggleButton::tickColourId, textColour);
        // The tick looks the same enabled or disabled.
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, textColour);
    }
}

void ParentTabComponent::removeStoredCurve (int index)
{
    // An out-of-range index is ignored; only the curve is erased here.
    if (juce::isPositiveAndBelow (index, (int) storedCurves.size()))
        storedCurves.erase (storedCurves.begin() + index);
}

void ParentTabComponent::GraphMouseWatcher::seen (const juce::MouseEvent& e, bool leaving)
{
    // Leaving a child for the view itself (or the reverse) comes as an exit and an enter.
    const bool overGraph = ! (leaving && e.eventComponent == &view)
                            && view.graphArea.contains (view.getLocalPoint (e.eventComponent, e.position).toInt());

    // A frame is requested while over the graph and once more on the move that leaves it, so any
    // hover drawing is cleared.
    if (overGraph || wasOverGraph)
        view.curvesChanged();

    wasOverGraph = overGraph;
    view.followMouse (view.localPoint (e, e.position), overGraph);
}

bool ParentTabComponent::isSourceShown (int source) const
{
    const bool shown[] = { showFirstSlot, showSecondSlot, showHardware };
    return shown[juce::jlimit (0, 2, source)];
}

//==============================================================================
void ParentTabComponent::storeCurves (const juce::String& baseName, AudioThread* thread)
{
    // Nothing is stored for a missing engine or non-finite output.
    if (thread == nullptr || hasNonFiniteOutput (thread))
        return;

    {
        // curveLock outside, curveComputationLock inside; the curves are copied under the inner
        // lock because calculateCurves returns storage that the next computation overwrites.
        const juce::ScopedLock sl (curveLock);

        int numCurves = 0;
        Curves curves;
        {
            const juce::ScopedLock cl (curveComputationLock);
            auto& c = calculateCurves (numCurves, thread);
            // At most numCurves curves are copied, clamped to what the storage holds.
            curves.assign (c.begin(), c.begin() + juce::jlimit (0, (int) c.size(), numCurves));
        }

        if (curves.empty())
            return;

        auto& model = *storedGraphsModel;
        const int rows = model.names.size();
        // Mono stores add one row and stereo stores two, so the number counts stores: with 4
        // stereo rows the next is #3.
        const int number = numCurves == 1 ? rows + 1 : rows / 2 + 1;

        juce::Random random;
        random.setSeedRandomly();

        // Any hue; saturation and brightness from 0.5 up to just below 1, the largest float under
        // 1.
        auto randomColour = [&random]
        {
            auto h = random.nextFloat();
            auto sat = juce::jmin (random.nextFloat() * 0.5f + 0.5f, 0.99999994f);
            auto bri = juce::jmin (random.nextFloat() * 0.5f + 0.5f, 0.99999994f);
            return juce::Colour (h, sat, bri, (juce::uint8) 255);
        };

        const auto name = baseName + " #" + juce::String (number);

        // Only the first one or two channels are kept, named left and right when there are two.
        storedCurves.push_back (curves[0]);
        model.colours.add (randomColour());
        model.names.add (numCurves > 1 ? name + " (left)" : name);

        if (numCurves > 1)
        {
            storedCurves.push_back (curves[1]);
            model.colours.add (randomColour());
            model.names.add (name + " (right)");
        }
    }

    // Repaints after the locks are released.
    curvesChanged();
    storedGraphsList.updateContent();
    storedGraphsList.repaint();
}

void ParentTabComponent::setUpStoredGraphsList()
{
    // Transparent so the plot shows through the list; the row height here is what
    // isOverStoredGraphRows measures with.
    storedGraphsList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    storedGraphsList.setModel (storedGraphsModel.get());
    storedGraphsList.setRowHeight (18);
    storedGraphsList.getViewport()->setSingleStepSizes (20, 18);
    addAndMakeVisible (storedGraphsList);
    // Nested children included, so wheel and drag events over the list reach the view.
    storedGraphsList.addMouseListener (this, true);
}

//==============================================================================
void ParentTabComponent::suspendDrawing()
{
    {
        // The two flags sit under different locks and are cleared one after the other, never under
        // both locks at once.
        const juce::ScopedLock sl (paintLock);
        active = false;
    }

    const juce::ScopedLock sl (openGLGraph->renderLock);
    openGLGraph->readyToRender = false;
}

void ParentTabComponent::resumeDrawing()
{
    {
        const juce::ScopedLock sl (paintLock);
        active = true;
    }

    {
        const juce::ScopedLock sl (openGLGraph->renderLock);
        openGLGraph->readyToRender = true;
    }

    // A resumed view asks for a frame and a repaint straight away.
    curvesChanged();
    repaint();
}

void ParentTabComponent::setUseOpenGL (bool shouldUseOpenGL)
{
    // The render thread is paused while the graph switches between OpenGL and software drawing.
    OpenGLGraph::ScopedPause pause (*openGLGraph);
    openGLGraph->setUseOpenGL (shouldUseOpenGL);
}

//==============================================================================
juce::Rectangle<int> ParentTabComponent::graphAreaFor (int width, int height, float scale)
{
    // Margins of 60 left, 50 top, 40 right and 50 bottom, scaled: 800 × 600 at scale 1 gives (60,
    // 50, 700, 500).
    return { (int) (60.0f * scale), (int) (50.0f * scale),
             (int) ((float) width - 100.0f * scale), (int) ((float) height - 100.0f * scale) };
}

void ParentTabComponent::updateGraphArea()
{
    // The render thread reads graphArea, hence the pause.
    OpenGLGraph::ScopedPause pause (*openGLGraph);
    graphArea = graphAreaFor (getWidth(), getHeight(), uiScale);
}

void ParentTabComponent::resized()
{
    updateGraphArea();
    openGLGraph->setBounds (graphArea);
}

//==============================================================================
bool ParentTabComponent::paintBackground (juce::Graphics& g)
{
    // False while suspended, so paint skips the frame; otherwise colour and font are left set for
    // what the caller paints next.
    if (! active)
        return false;

    g.fillAll (backgroundColour);
    g.setColour (textColour);
    g.setFont (11.0f * uiScale);
    return true;
}

bool ParentTabComponent::paintFrame (juce::Graphics& g)
{
    g.setColour (gridColour);
    g.drawHorizontalLine (graphArea.getY(), (float) graphArea.getX(), (float) graphArea.getRight());
    g.drawHorizontalLine (graphArea.getBottom(), (float) graphArea.getX(), (float) graphArea.getRight());
    g.drawVerticalLine (graphArea.getX(), (float) graphArea.getY(), (float) graphArea.getBottom());
    g.drawVerticalLine (graphArea.getRight(), (float) graphArea.getY(), (float) graphArea.getBottom());

    // False without an engine, after drawing the prompt, so subclasses can stop there.
    if (hasLiveThread())
        return true;

    g.setColour (textColour);
    g.drawText ("Please load a plugin to start with the analysis", graphArea, juce::Justification::centred, true);
    return false;
}

void ParentTabComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);

    if (paintBackground (g))
        paintFrame (g);
}

void ParentTabComponent::paintOverChildren (juce::Graphics& g)
{
    paintGraphMessages (g);

    // Whatever this view or a child just painted over the graph's place lies behind the graph,
    // whose background is a picture of this painting. A repaint elsewhere (a label beside the
    // plot) leaves that picture as it is.
    // (The clip's region, not its bounds: two labels repainted left of and below the plot
    // have bounds that span it.)
    if (g.clipRegionIntersects (openGLGraph->getBounds()))
        openGLGraph->backgroundChanged();

    // Painting means showing: a tab brought to the front or a window restored looks again.
    watchFigures();
    // The pacer is woken so the graph resumes its looks straight away.
    openGLGraph->wakePacer();
}

void ParentTabComponent::watchFigures()
{
    if (openGLGraph->isShowing())
    {
        // The graph's pacer wakes a few times a second anyway: the looks go with it.
        graphMessageWatcher.stopTimer();
        openGLGraph->wakePacer();
    }
    else if (! graphMessageWatcher.isTimerRunning() && isShowing() && hasLiveThread())
    {
        // A few looks a second: the engines publish about five blocks a second between them,
        // and a message only has to appear while its fault lasts.
        graphMessageWatcher.startTimerHz (5);
    }
}

void ParentTabComponent::lookForChanges()
{
    // Without an engine there is nothing to look at.
    if (hasLiveThread())
        graphMessageWatcher.look();
}

//==============================================================================
juce::Point<float> ParentTabComponent::localPoint (const juce::MouseEvent& e, juce::Point<float> position) const
{
    auto p = getLocalPoint (e.eventComponent, position);

    // nearbyint rounds halves to even in the default rounding mode.
    return { std::nearbyint (p.x), std::nearbyint (p.y) };
}

void ParentTabComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The drag's start and current point, both rounded to whole pixels.
    const auto d = localPoint (e, e.mouseDownPosition);
    const auto p = localPoint (e, e.position);
    const auto area = graphArea.toFloat();

    // clip is how far the start lies left of the plot; the start moves to the plot's left edge and
    // the width shrinks by the same amount so the right edge stays under the mouse: plot at 60,
    // drag from 50 to 200 gives x 60 and width 140.
    const auto clip = juce::jmax (0.0f, area.getX() - d.x);
    const auto x0 = juce::jmax (d.x, area.getX());

    // A drag may start in the left label margin (it is clipped to the plot), but not above,
    // right of or below the plot.
    if (d.y < area.getY() || x0 >= area.getRight() || d.y >= area.getBottom())
        return;

    OpenGLGraph::ScopedPause pause (*openGLGraph);
    // Width or height may be negative for a drag up or left.
    selection = { x0, d.y, std::nearbyint (p.x - d.x) - clip, std::nearbyint (p.y - d.y) };
}

void ParentTabComponent::mouseUp (const juce::MouseEvent&)
{
    {
        OpenGLGraph::ScopedPause pause (*openGLGraph);

        // A selection without positive width and height resets the zoom.
        if (selection.getWidth() <= 0 || selection.getHeight() <= 0)
        {
            zoomTransform = {};
        }
        else
        {
            const auto area = graphArea.toFloat();
            // The selection's corners are mapped onto the plot's, composed after the zoom already
            // applied, so zooms nest.
            zoomTransform = zoomTransform.followedBy (juce::AffineTransform::fromTargetPoints (
                selection.getTopLeft(), area.getTopLeft(),
                selection.getBottomLeft(), area.getBottomLeft(),
                selection.getTopRight(), area.getTopRight()));
        }
    }

    repaint();
}

void ParentTabComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = localPoint (e, e.position);
    const int x = (int) p.x, y = (int) p.y;
    const bool control = e.mods.isCtrlDown();
    // Scale factor 1 + 0.4 × deltaY about the plot's centre: a deltaY of 0.5 scales by 1.2.
    const auto k = (float) (1.0 + 0.4 * (double) wheel.deltaY);
    const auto cx = (float) graphArea.getX() + 0.5f * (float) graphArea.getWidth();
    const auto cy = (float) graphArea.getY() + 0.5f * (float) graphArea.getHeight();

    {
        OpenGLGraph::ScopedPause pause (*openGLGraph);

        // Over the left label margin within the plot's height the wheel acts vertically, below the
        // plot within its width horizontally, and elsewhere not at all; with Ctrl it scales,
        // otherwise it pans 40 pixels per unit of deltaY.
        if (x < graphArea.getX() && y > graphArea.getY() && y < graphArea.getBottom())
        {
            zoomTransform = control ? zoomTransform.followedBy (juce::AffineTransform::scale (1.0f, k, cx, cy))
                                    : zoomTransform.translated (0.0f, -40.0f * wheel.deltaY);
        }
        else if (y > graphArea.getBottom() && x > graphArea.getX() && x < graphArea.getRight())
        {
            zoomTransform = control ? zoomTransform.followedBy (juce::AffineTransform::scale (k, 1.0f, cx, cy))
                                    : zoomTransform.translated (40.0f * wheel.deltaY, 0.0f);
        }
    }

    repaint();
}

//==============================================================================
void ParentTabComponent::storeLiveCurves()
{
    // Names in the order getLiveThreads returns the engines.
    const char* baseNames[] = { "Plugin1", "Plugin2", "Hardware" };
    const auto threads = getLiveThreads();

    for (size_t i = 0; i < threads.size(); ++i)
        if (threads[i] != nullptr)
            storeCurves (baseNames[i], threads[i].get());
}

void ParentTabComponent::showReadoutLater (juce::Label& readoutLabel, bool hide, const juce::String& text, juce::Point<int> topLeft)
{
    // Posted rather than done directly, so a caller outside the message thread, or inside paint,
    // can place the label.
    juce::Component::SafePointer<ParentTabComponent> self (this);
    auto* label = &readoutLabel;

    juce::MessageManager::callAsync ([self, label, hide, text, topLeft]
    {
        // The label belongs to the view: alive as long as the view is.
        if (self == nullptr)
            return;

        if (hide)
        {
            label->setVisible (false);
            return;
        }

        label->setTopLeftPosition (topLeft);
        label->setVisible (true);
        label->setText (text, juce::dontSendNotification);
    });
}

void ParentTabComponent::placeReadout (juce::Label& readoutLabel, const juce::String& text, juce::Point<float> mouse)
{
    // Empty text hides the readout.
    if (text.isEmpty())
    {
        readoutLabel.setVisible (false);
        return;
    }

    // At least 100 pixels wide, or the text's width plus the label's border and 2; centred on the
    // mouse and 12 pixels above it.
    const auto width = juce::jmax (100, (int) std::ceil (readoutLabel.getFont().getStringWidthFloat (text))
                                          + readoutLabel.getBorderSize().getLeftAndRight() + 2);
    readoutLabel.setBounds ((int) mouse.x - width / 2, (int) mouse.y - 12, width, readoutLabel.getHeight());
    readoutLabel.setText (text, juce::dontSendNotification);
    readoutLabel.setVisible (true);
}

bool ParentTabComponent::isOverStoredGraphRows (juce::Point<float> position) const
{
    const auto listTop = (float) storedGraphsList.getY();

    // Counts one row more than the model reports: with 3 rows of 18 pixels the area reaches 72
    // pixels below the list's top.
    return storedGraphsList.isVisible()
        && position.x >= (float) storedGraphsList.getX() && position.x < (float) storedGraphsList.getRight()
        && position.y >= listTop
        && position.y - listTop < (float) ((storedGraphsModel->getNumRows() + 1) * storedGraphsList.getRowHeight());
}

void ParentTabComponent::copyCurve (const std::vector<analysis::CurvePoint>& from, std::vector<juce::Point<float>>& to)
{
    // The memcpy below is valid only because both point types are two plain floats, which these
    // checks enforce at compile time.
    static_assert (sizeof (analysis::CurvePoint) == sizeof (juce::Point<float>), "two floats");
    static_assert (std::is_trivially_copyable_v<juce::Point<float>>, "plain values");
    to.resize (from.size());

    // Skipped for empty curves, where data() need not point anywhere.
    if (! from.empty())
        std::memcpy (static_cast<void*> (to.data()), from.data(), from.size() * sizeof (juce::Point<float>));
}

//==============================================================================
bool ParentTabComponent::hasNonFiniteOutput (const AudioThread* thread) noexcept
{
    return thread != nullptr && thread->nonFiniteSamples.load() > 0;
}

juce::String ParentTabComponent::describeUnmeasuredOutput (AudioThread& thread, int numChannels)
{
    // Non-finite output is reported before silence.
    if (hasNonFiniteOutput (&thread))
        return "output not finite";

    const int n = thread.blockSize;
    // The block is scanned under the engine's result lock; any nonzero sample in the left channel,
    // or in the right when there are two channels, means output is present and gives an empty
    // description.
    const juce::ScopedLock sl (thread.resultLock);

    for (const double* samples : { thread.outputLeft.get(), numChannels > 1 ? thread.outputRight.get() : nullptr })
        if (samples != nullptr && std::any_of (samples, samples + n, [] (double v) { return v != 0.0; }))
            return {};

    return "no output";
}

std::vector<ParentTabComponent::GraphMessage> ParentTabComponent::getGraphMessages() const
{
    std::vector<GraphMessage> messages;

    // A suspended view shows no messages.
    if (! active)
        return messages;

    const auto threads = getLiveThreads();

    for (int source = 0; source < (int) threads.size(); ++source)
    {
        const auto& thread = threads[(size_t) source];

        // Hidden sources get no message even when their output is not finite.
        if (thread == nullptr || ! isSourceShown (source))
            continue;

        // The engine may finish a finite block between the two reads: no text, no message.
        if (auto text = thread->describeNonFiniteOutput(); text.isNotEmpty())
            messages.push_back ({ source, text, OpenGLGraph::colourForCurve (source, 0, analysisMode.load()) });
    }

    return messages;
}

juce::Rectangle<int> ParentTabComponent::getGraphMessageArea (int index, int count) const
{
    const auto lineHeight = (int) std::ceil (20.0f * uiScale);
    // The lines are centred on the plot: two messages of 20 pixels start 20 pixels above the
    // centre.
    const auto top = graphArea.getCentreY() - count * lineHeight / 2;

    return { graphArea.getX(), top + index * lineHeight, graphArea.getWidth(), lineHeight };
}

juce::StringArray ParentTabComponent::keysOf (const std::vector<GraphMessage>& messages)
{
    juce::StringArray keys;

    for (auto& m : messages)
        keys.add (juce::String (m.source) + ":" + m.text + ":" + m.colour.toString());

    return keys;
}

void ParentTabComponent::paintGraphMessages (juce::Graphics& g)
{
    const juce::ScopedLock sl (paintLock);
    const auto messages = getGraphMessages();
    // Records what was painted, for look() to compare against.
    graphMessageWatcher.shown = keysOf (messages);

    g.setFont (14.0f * uiScale);

    for (int i = 0; i < (int) messages.size(); ++i)
    {
        g.setColour (messages[(size_t) i].colour);
        g.drawText (messages[(size_t) i].text, getGraphMessageArea (i, (int) messages.size()), juce::Justification::centred, true);
    }
}

void ParentTabComponent::GraphMessageWatcher::timerCallback()
{
    // Nothing to look at: a hidden tab, a minimised window or no engine; or the graph shows
    // and its pacer brings the looks. The next paint of the view (shown again) or an engine
    // handed to it starts the looks again.
    if (! view.isShowing() || ! view.hasLiveThread() || view.openGLGraph->isShowing())
    {
        stopTimer();
        return;
    }

    look();
}

void ParentTabComponent::GraphMessageWatcher::look()
{
    // Five looks a second at most, however fast the pacer ticks for a drag.
    const auto now = juce::Time::getMillisecondCounter();

    // A look within 190 ms of the last one is skipped, which holds the looks to about five a
    // second.
    if (now - lastLook < 190)
        return;

    lastLook = now;
    // ticks counts the looks that actually ran.
    ++ticks;
    // The subclass refreshes its own figures before the messages are compared.
    view.refreshFigures();

    if (keysOf (view.getGraphMessages()) != shown)
    {
        // Painting the message renews the graph's background; the curves go with the stamp.
        view.repaint();
        view.curvesChanged();
    }
}
