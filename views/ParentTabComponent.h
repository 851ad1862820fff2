#pragma once

#include "analysis/CurvePoint.h"
#include "analysis/AnalysisMode.h"
#include "engine/SignalType.h"
#include "render/CurveSource.h"
#include "views/StoredGraphsListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>
#include <vector>

class AudioThread;
class OpenGLGraph;

/**
    Base of the six analysis views: the graph area with its zoom and pan, the references to the
    three measurement engines (slot 1, slot 2, hardware path), the OpenGLGraph that draws the
    curves, the stored graphs, and the operations through which the main window, the renderer
    and the exporter talk to any view.

    Curves are handed out in normalised coordinates: x and y run from −1 (left / bottom edge of
    the graph area) to +1 (right / top edge). The renderer maps them into the graph area and
    then through zoomTransform.

    The graph draws a frame only when something visible may have changed. It notices by itself:
    engines publishing (their counters), engines swapped, the slot toggles, the difference
    option, the analysis mode, signal type and curve colours (all in getContentStamp), any
    repaint of this view or its children (the graph's background is taken again), mouse
    movement over the graph, and every change made inside an OpenGLGraph::ScopedPause.
    Anything else that changes what calculateCurves returns or the stored curves must call
    curvesChanged(): for instance a result computed on a worker thread becoming ready, or a
    setting read by calculateCurves changed outside a ScopedPause.
*/
class ParentTabComponent : public juce::Component,
                           public CurveSource,
                           private StoredGraphsListBoxModel::Owner
{
public:
    ParentTabComponent();
    ~ParentTabComponent() override;

    //==============================================================================
    /** Hand the view an engine (or an empty pointer when the path goes away). The view keeps a
        weak reference and copies the engine's block size and sample rate; the graph becomes a
        child with the first live engine and goes with the last. */
    virtual void setFirstSlotThread (std::shared_ptr<AudioThread> thread);
    virtual void setSecondSlotThread (std::shared_ptr<AudioThread> thread);
    virtual void setHardwareThread (std::shared_ptr<AudioThread> thread);

    /** Loads the view's controls from the first live engine (after a tab change). */
    virtual void updateControlsFromThread() {}

    /** Number of points per curve for that engine (0 for none). */
    virtual int getNumPoints (AudioThread* thread) = 0;

    /** Fills currentCurves with the engine's curves in normalised coordinates and returns them;
        numCurves receives how many there are (−1 without processor, 0 for none). Runs under the
        process-wide curve lock; hold that lock yourself until you have copied the result. */
    virtual Curves& calculateCurves (int& numCurves, AudioThread* thread) = 0;

    /** Converts a normalised point in place into this view's axis units. */
    virtual void toAxisValues (float& x, float& y) = 0;

    /** Re-applies the process-wide colour scheme to the view's own controls. */
    virtual void applyColourScheme() = 0;

    //==============================================================================
    /** Gives every live engine this view's analysis mode and signal type. */
    void applyModeToThreads();

    /** Stores the engine's current curves as new rows of the stored-graph list, named after
        baseName ("Plugin1", "Plugin2", "Hardware") with a number and, for two curves, the
        channel. Nothing for a null engine or one without curves. */
    void storeCurves (const juce::String& baseName, AudioThread* thread);

    /** Stores the current curves of every live engine, named "Plugin1", "Plugin2" and
        "Hardware" (the Store button of most views). */
    void storeLiveCurves();

    /** Stops drawing before an engine is swapped: paint draws nothing and the graph skips its
        frames until resumeDrawing. */
    void suspendDrawing();

    /** Draws again after suspendDrawing. */
    void resumeDrawing();

    /** Asks the graph for a new frame (drawn at its next tick, capped at its frame rate): call
        it after changing anything calculateCurves or the stored curves depend on that the
        graph does not notice by itself (see the class comment). Any thread; cheap. */
    void curvesChanged() noexcept override;

    /** Draws the curves with OpenGL (true) or with JUCE's software renderer (false). */
    void setUseOpenGL (bool shouldUseOpenGL);

    /** The live engines, slot 1, slot 2, hardware (entries null when gone). */
    std::vector<std::shared_ptr<AudioThread>> getLiveThreads() const;

    /** The plot rectangle for a view of this size at the given UI scale. */
    static juce::Rectangle<int> graphAreaFor (int width, int height, float scale);

    //==============================================================================
    /** True while the engine's last block held NaN or infinity: its curves are neither drawn
        nor stored, and the graph shows getGraphMessages' text for it instead. Any thread. */
    static bool hasNonFiniteOutput (const AudioThread* thread) noexcept;

    /** Why the figures of an engine's last block are not measured, or empty when they can be:
        "output not finite" while it held NaN or infinity, "no output" when every sample of
        the first numChannels output channels (one or two) is zero. Takes the engine's
        resultLock. */
    static juce::String describeUnmeasuredOutput (AudioThread& thread, int numChannels);

    /** A text shown in the graph for one source (0 slot 1, 1 slot 2, 2 hardware path) in that
        source's curve colour. */
    struct GraphMessage
    {
        int source = 0;
        juce::String text;
        juce::Colour colour;
    };

    /** The messages the graph shows now, in the order slot 1, slot 2, hardware: one for each
        live, shown source whose last block held NaN or infinity (the engine's own
        description); none while drawing is suspended. Message thread. */
    std::vector<GraphMessage> getGraphMessages() const;

    /** Where message `index` of `count` is drawn: full-width lines stacked about the centre
        of the graph area. */
    juce::Rectangle<int> getGraphMessageArea (int index, int count) const;

    //==============================================================================
    // What the graph draws (CurveSource).
    bool hasLiveSource (int source) const override;
    const Curves* computeCurvesOf (int source, int& numCurves) override;
    const Curves& getStoredCurves() const override              { return storedCurves; }
    juce::Colour getStoredCurveColour (int index) const override;
    juce::CriticalSection& getCurveLock() override              { return curveLock; }
    juce::Rectangle<int> getGraphArea() const override          { return graphArea; }
    juce::AffineTransform getZoomTransform() const override     { return zoomTransform; }
    juce::Rectangle<float> getSelection() const override        { return selection; }
    int getAnalysisMode() const override                        { return analysisMode.load(); }
    bool isSourceShown (int source) const override;
    bool isShowingDifference() const override                   { return showDifference; }
    juce::uint64 getContentStamp() const override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    //==============================================================================
    std::unique_ptr<OpenGLGraph> openGLGraph;
    std::weak_ptr<AudioThread> firstSlotThread, secondSlotThread, hardwareThread;
    int blockSize = 1024;
    float sampleRate = 44100.0f;

    juce::Rectangle<int> graphArea;
    juce::Rectangle<float> selection;
    juce::AffineTransform zoomTransform;

    std::atomic<int> analysisMode { AnalysisMode::linear }, signalType { SignalType::impulse };

    Curves storedCurves, currentCurves;
    juce::CriticalSection curveLock, paintLock;

    bool active = true;
    bool showDifference = false;
    int sliderWidth = 129, sliderTextBoxWidth = 49;

    juce::ListBox storedGraphsList { "", nullptr };
    std::unique_ptr<StoredGraphsListBoxModel> storedGraphsModel;

    bool showFirstSlot = true, showSecondSlot = true, showHardware = true;

public:
    /** Starts the looks at the engines (refreshFigures, graph messages) if the view is showing
        with a live engine and they are not running; they stop by themselves otherwise. The
        looks ride on the graph's frame pacer while the graph shows, and on a clock of their
        own while the view shows without it. */
    void watchFigures();

protected:
    /** The stored graphs of one display of a view, kept while another display (with other
        axes) is shown: curves, names and colours, row for row. */
    struct StoredSet
    {
        Curves curves;
        juce::StringArray names;
        juce::Array<juce::Colour> colours;
    };

    /** Copies the stored graphs shown now into `set`. Takes curveLock. */
    void keepStoredGraphs (StoredSet& set);

    /** Shows the stored graphs of `set` instead of the ones shown now. Takes curveLock. */
    void showStoredGraphs (const StoredSet& set);

    /** Keeps the stored graphs shown now in `leaving` and shows those of `entering`, at once
        for the render thread. Takes curveLock. */
    void swapStoredGraphs (StoredSet& leaving, const StoredSet& entering);

    /** Where a view's Store button goes: 60 × 16 at the plot's top left, 5 in (all scaled). */
    juce::Rectangle<int> getStoreButtonArea() const;

    /** Gives a button the text colour, and the brighter one it shows while it is down. */
    static void setButtonTextColours (juce::TextButton& button, juce::Colour text);

    /** Gives sliders the colour scheme's text colour for their boxes and, on the white
        background, a light track and a dark bar (JUCE's own colours on the others). */
    static void setSliderColours (std::initializer_list<juce::Slider*> sliders);

    /** Draws the ticks of toggle buttons in the colour scheme's text colour, enabled or not. */
    static void setTickColours (std::initializer_list<juce::ToggleButton*> toggles);

    /** True while at least one engine is alive. */
    bool hasLiveThread() const;

    /** Steps 1–5 of every view's paint: background, text colour and font, nothing more when
        inactive. Returns false when the caller must stop (inactive). */
    bool paintBackground (juce::Graphics&);

    /** The plot's frame, and the "load a plugin" text when no engine is alive. Returns true when
        an engine is alive and the view should draw its grid and labels. */
    bool paintFrame (juce::Graphics&);

    /** The nearest-integer point (halves to even) of an event position in this view. */
    juce::Point<float> localPoint (const juce::MouseEvent&, juce::Point<float> position) const;

    /** Sets the stored-graph list's common look: transparent, 18-pixel rows, mouse to the view. */
    void setUpStoredGraphsList();

    /** Shows the mouse readout label with text at topLeft, or hides it, from the message
        loop: the readout is computed where the message thread may not touch components (the
        render thread's calculateCurves, paint). */
    void showReadoutLater (juce::Label& readoutLabel, bool hide, const juce::String& text, juce::Point<int> topLeft);

    /** Shows the mouse readout label with this text just above the mouse, as wide as the text
        needs and centred on the mouse's x; hides it for an empty text. Message thread. */
    static void placeReadout (juce::Label& readoutLabel, const juce::String& text, juce::Point<float> mouse);

    /** True over the occupied rows of the stored-graph list (and the row below them), where
        the mouse belongs to the list and no readout is shown. */
    bool isOverStoredGraphRows (juce::Point<float> position) const;

    /** Copies a curve of the analysis into one of the renderer's curves (same two-float points). */
    static void copyCurve (const std::vector<analysis::CurvePoint>& from, std::vector<juce::Point<float>>& to);

    /** Every mouse event over this view or any of its children ends here, after the view's
        own handler has run (a zoom it changed included): the position in this view
        (nearest integer) and whether it lies over the plot, false once the mouse has left
        it. Views with a mouse readout update it from here. Message thread. */
    virtual void followMouse (juce::Point<float> position, bool overGraph) { juce::ignoreUnused (position, overGraph); }

    /** Called after an engine was handed to the view or taken away (thread null then). */
    virtual void engineChanged (const std::shared_ptr<AudioThread>& thread) { juce::ignoreUnused (thread); }

    /** Called a few times a second while the view is showing and an engine is alive: views
        whose painting shows figures of the engines' results (readouts, result boxes, axis
        labels that follow the data) compare them with what they painted last and repaint
        only what changed, and only its own area. Message thread. */
    virtual void refreshFigures() {}

    /** True when the view's curves follow every block an engine publishes; a view drawn from
        results that change less often (the timing series) says false, and only those results
        make it draw. */
    virtual bool drawsEveryBlock() const     { return true; }

    /** Looks at the engines so far (for tests: a hidden or idle view makes none). */
    int getNumFigureLooks() const noexcept    { return graphMessageWatcher.ticks; }

    /** The pacer's tick: one look at the figures when the last lies far enough back. */
    void lookForChanges() override;

    /** Writes graphArea for the current size, bracketed by the graph's ready flag. */
    void updateGraphArea();

    /** Stops the graph's render thread, which calls this view's curve functions. Every view's
        destructor calls it first, while the view is still whole. */
    void stopRendering();

private:
    /** Asks for frames while the mouse moves over the graph or leaves it (the readout follows
        the mouse), wherever the event lands among this view's children. */
    struct GraphMouseWatcher : public juce::MouseListener
    {
        explicit GraphMouseWatcher (ParentTabComponent& v) : view (v) {}
        void mouseMove (const juce::MouseEvent& e) override                                  { seen (e, false); }
        void mouseEnter (const juce::MouseEvent& e) override                                 { seen (e, false); }
        void mouseExit (const juce::MouseEvent& e) override                                  { seen (e, true); }
        void mouseDrag (const juce::MouseEvent& e) override                                  { seen (e, false); }
        void mouseUp (const juce::MouseEvent& e) override                                    { seen (e, false); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { seen (e, false); }
        void seen (const juce::MouseEvent&, bool leaving);

        ParentTabComponent& view;
        bool wasOverGraph = false;
    };

    /** Repaints the view when the set of graph messages changes: the engines set their
        non-finite flags on their own threads and tell no one. */
    struct GraphMessageWatcher : public juce::Timer
    {
        explicit GraphMessageWatcher (ParentTabComponent& v) : view (v) {}
        void timerCallback() override;
        void look();

        ParentTabComponent& view;
        juce::StringArray shown;    // "source:text" of the messages last painted
        int ticks = 0;
        juce::uint32 lastLook = 0;  // millisecond counter
    };

    GraphMouseWatcher graphMouseWatcher { *this };
    GraphMessageWatcher graphMessageWatcher { *this };

    static juce::StringArray keysOf (const std::vector<GraphMessage>&);
    void paintGraphMessages (juce::Graphics&);

    void takeThread (std::weak_ptr<AudioThread>& member, std::shared_ptr<AudioThread> thread);
    void removeStoredCurve (int index) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParentTabComponent)
};
