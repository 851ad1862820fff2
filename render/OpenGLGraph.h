#pragma once

#include "render/CurveSource.h"
#include "analysis/PixelBarCover.h"
#include "render/TransparentOpenGLComponent.h"
#include <vector>

/**
    Draws a view's curves over the view's own painting: the stored curves, then the live curves
    of slot 1, slot 2 and the hardware path (or slot 1 minus slot 2), then the owner's peak
    marks, then the rubber band of a zoom drag. Points come from the owner in normalised coordinates and go through the owner's
    graph area and zoom.

    With OpenGL the curves are drawn on the render thread; without it the same line strips are
    painted with JUCE's software renderer on the message thread. Either way a frame is drawn
    only when something it shows may have changed (see TransparentOpenGLComponent): the owner's
    content stamp moved (an engine published, an engine or a display option changed), the graph
    left a ScopedPause or its ready flag came back, or someone called requestFrame, capped at
    the frame rate. The graph can hand out one frame as an image for the PNG export.
*/
class OpenGLGraph : public TransparentOpenGLComponent
{
public:
    explicit OpenGLGraph (CurveSource& owner);
    ~OpenGLGraph() override;

    //==============================================================================
    /** One curve of a frame, in viewport coordinates (−1 … +1 across this component, y
        upwards): a line strip already thinned to points more than 0.25 pixel apart, broken
        into pieces where the curve swings through many pixels within single pixel columns,
        and there a vertical bar per column from the curve's lowest to its highest point
        (drawn a line width taller, one column wide). */
    struct Strip
    {
        /** A column drawn as a bar: its centre x, its lowest and highest y. */
        struct Bar
        {
            float x, low, high;
        };

        juce::Colour colour;
        std::vector<juce::Point<float>> points;
        bool closed = false;
        std::vector<size_t> pieceStarts;    // indices into points where a new line strip begins
        std::vector<Bar> bars;
        bool filled = false;                // a closed outline filled (the owner's peak marks)
    };

    /** Everything one frame draws, in drawing order, for a frame of this size in pixels.
        Computes the owner's live curves (under the process-wide curve lock) and reads its
        stored curves (under its curve lock). */
    std::vector<Strip> collectStrips (int width, int height);

    /** Colour of curve `index` of a source (0 slot 1, 1 slot 2, 2 hardware path) in a view of
        the given analysis mode: the source's left and right colour, or in the Hammerstein
        view a palette colour per curve, turned in hue for slot 2 and darkened for the
        hardware path. */
    static juce::Colour colourForCurve (int source, int index, int analysisMode);

    //==============================================================================
    /** Renders the next frame into an image (curves and rubber band on a transparent
        background) and returns it; waits at most timeoutMs for the render thread. Invalid
        when no frame came. Message thread. */
    juce::Image renderExportImage (int timeoutMs = 5000);

    /** Frames are drawn only while readyToRender is true; the message thread clears it under
        renderLock before it changes what a frame reads and sets it afterwards. */
    juce::CriticalSection renderLock;
    bool readyToRender = true;

    /** Clears readyToRender for its lifetime and asks for a frame when it ends: wrap every
        change of what a frame reads (zoom, graph area, display switch) in one. */
    struct ScopedPause
    {
        explicit ScopedPause (OpenGLGraph& g);
        ~ScopedPause();
        OpenGLGraph& graph;
    };

    //==============================================================================
    void renderGraph (int width, int height) override;
    void openGLContextClosing() override;
    void paint (juce::Graphics&) override;

protected:
    bool hasNewContent() override;

private:
    void drawStripsWithOpenGL (const std::vector<Strip>&, int width, int height);
    void drawPixelBarsAsQuads (int width, int height);
    void drawPixelBarsThroughMask (int width, int height);
    static void drawStrips (juce::Graphics&, const std::vector<Strip>&, int width, int height);
    bool renderExportFrame (const std::vector<Strip>&, int width, int height);

    CurveSource& owner;

    juce::Image exportImage;
    std::vector<analysis::PixelBar> pixelBars;     // a strip's bars in whole pixels (render thread)

    static constexpr size_t minBarsForMask = 64;

    // Many bars are drawn as one quad over a mask of their pixels (render thread).
    std::vector<unsigned char> barMask;
    unsigned int barMaskTexture = 0;
    std::atomic<bool> exportRequested { false };
    juce::WaitableEvent exportDone;

    // What the last tick of the pacer saw (message thread).
    juce::uint64 lastContentStamp = 0;
    bool lastReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLGraph)
};
