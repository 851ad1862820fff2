#pragma once

#include <juce_opengl/juce_opengl.h>
#include <atomic>

/**
    A component that draws with OpenGL on the render thread yet looks see-through: the GL
    surface is a window of its own, so the painting of the components behind it would be
    hidden. Instead it renders what its ancestors paint into an image (message thread) whenever
    that painting changes, uploads that as a texture and draws it as the background of every
    frame; the derived class then draws on top in renderGraph.

    Frames are drawn on demand, never faster than the frame rate: a pacing timer on the message
    thread triggers one only when a frame was requested (requestFrame), the background changed
    (backgroundChanged), the component became visible again, or the derived class reports new
    content (hasNewContent). Otherwise the render thread sleeps: a software rasteriser would
    spend most of a core redrawing an unchanged picture.

    The pacer ticks at the frame rate only while someone asks for frames (a drag, a zoom, a
    change of the background); half a second after the last request it looks a few times a
    second only (lookRate), which is as often as new measurements arrive. Every wake-up of the
    message thread costs, even one that draws nothing.

    While OpenGL is in use JUCE paints the component over the GL frame (holding the message
    manager lock for the frame): the component's own paint must stay empty then.

    OpenGL can be switched off at run time (setUseOpenGL): the context is detached and the
    derived class paints itself with JUCE's software renderer.
*/
class TransparentOpenGLComponent : public juce::Component,
                                   public juce::OpenGLRenderer,
                                   private juce::Timer
{
public:
    TransparentOpenGLComponent();
    ~TransparentOpenGLComponent() override;

    //==============================================================================
    /** The derived drawing, on the render thread, after the background: width and height
        are the GL viewport's size in pixels. */
    virtual void renderGraph (int width, int height) = 0;

    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;
    void renderOpenGL() override;

    //==============================================================================
    /** Attaches the OpenGL context (true) or detaches it and repaints in software (false). */
    void setUseOpenGL (bool shouldUseOpenGL);

    /** Detaches the context and stops all drawing for good (before the owner goes away). */
    void stopDrawing();

    /** True while the OpenGL context is attached. */
    bool isUsingOpenGL() const noexcept           { return usingOpenGL; }

    /** Frames per second the drawing is capped at, OpenGL or software (default 30). */
    void setFrameRate (int framesPerSecond);

    /** How often the pacer looks for new content while nobody asks for frames (default 5
        per second; never more than the frame rate). */
    void setLookRate (int looksPerSecond);

    /** Asks for one more frame, drawn at the next tick of the pacer. Any thread; on the
        message thread it also brings the pacer up to the frame rate. */
    void requestFrame();

    /** Starts the pacer again if it stopped: it stops while the component is not showing (a
        hidden tab, a minimised window, taken off its parent) and starts again when it is
        shown or added to a parent, or when the owner calls this (the owner painting again
        after its window was restored). Message thread. */
    void wakePacer();

    void visibilityChanged() override              { wakePacer(); }
    void parentHierarchyChanged() override         { wakePacer(); }

    /** Tells the component that the painting behind it changed: at the next tick the
        background is taken again and a frame drawn. Message thread; ignored while the
        snapshot itself paints and without OpenGL (the software frame paints over the real
        background). */
    void backgroundChanged() noexcept;

    /** Frames drawn so far: rendered on the render thread with OpenGL, painted without it
        (for measuring the frame rate and watching the drawing in tests). */
    int getNumRenderedFrames() const noexcept      { return renderedFrames.load(); }

    /** Ticks of the frame pacer so far while showing (each one may or may not draw a frame). */
    int getNumPacerTicks() const noexcept          { return pacerTicks.load(); }

    /** Background snapshots taken so far (each one is uploaded as a texture by the next frame). */
    int getNumSnapshots() const noexcept           { return snapshots.load(); }

    /** True when nothing waits to be drawn: no frame asked for or triggered and not yet
        rendered, no background change or snapshot pending (for tests: a still picture).
        Message thread. */
    bool isSettled() const noexcept
    {
        return ! frameRequested.load() && ! framePending.load() && ! backgroundDirty && ! snapshotRequested.load();
    }

    /** True while the pacer's timer runs. */
    bool isPacing() const                          { return isTimerRunning(); }

    /** True while the pacer ticks at the frame rate (someone asked for frames lately). */
    bool isPacingFast() const                      { return isTimerRunning() && fastTicksLeft > 0; }

    /** Renders the ancestors' painting behind this component into the background image now
        and asks for a frame that shows it (message thread); also done whenever the background
        changes while OpenGL draws. */
    void takeSnapshot();

    /** The last background image (a copy). */
    juce::Image getSnapshot();

    juce::OpenGLContext context;

protected:
    /** Called in software mode for each frame: the derived class repaints what changes. */
    virtual void softwareFrame()                  { repaint(); }

    /** Counts a frame painted in software (the OpenGL frames are counted here). */
    void countSoftwareFrame() noexcept             { ++renderedFrames; }

    /** Asked at every tick of the pacer (message thread): true when something the derived
        class draws changed since the last call. */
    virtual bool hasNewContent()                  { return false; }

private:
    void timerCallback() override;
    void requestSnapshot();
    void startPacing (bool fast);

    std::atomic<int> viewportWidth { 0 }, viewportHeight { 0 };
    juce::OpenGLTexture texture;
    int textureImageWidth = 0, textureImageHeight = 0;    // render thread only
    bool usingOpenGL = false;
    bool wasShowing = false;                               // message thread
    bool backgroundDirty = true, takingSnapshot = false;  // message thread
    std::atomic<bool> frameRequested { true };
    int frameRate = 30, lookRate = 5;
    int fastTicksLeft = 0;                                 // message thread
    std::atomic<int> renderedFrames { 0 }, pacerTicks { 0 }, snapshots { 0 };
    bool drawingStopped = false;                           // message thread
    std::atomic<bool> framePending { false };               // triggered, not yet rendered
    std::atomic<bool> snapshotRequested { false };          // asked by the render thread, not yet taken

    juce::Image snapshot;
    juce::CriticalSection snapshotLock;
    std::atomic<bool> snapshotDirty { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransparentOpenGLComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOpenGLComponent)
};
