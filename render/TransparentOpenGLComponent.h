#pragma once

#include <juce_opengl/juce_opengl.h>
#include <atomic>

/**
    A component that draws with OpenGL on the render thread yet looks see-through: the GL
    surface is a window of its own, so the painting of the components behind it would be
    hidden. Instead it periodically renders what its ancestors paint into an image (message
    thread), uploads that as a texture and draws it as the background of every frame; the
    derived class then draws on top in renderGraph.

    The component's own paint must stay empty while OpenGL is in use: the context composites
    a component's painting over its GL frame.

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

    /** Frames per second the drawing is paced at, OpenGL or software (default 30). */
    void setFrameRate (int framesPerSecond);

    /** Frames rendered so far on the render thread (for measuring the frame rate). */
    int getNumRenderedFrames() const noexcept      { return renderedFrames.load(); }

    /** Renders the ancestors' painting behind this component into the background image now
        (message thread); also done on a schedule while OpenGL draws. */
    void takeSnapshot();

    /** The last background image (a copy). */
    juce::Image getSnapshot();

    juce::OpenGLContext context;

protected:
    /** Called in software mode at the frame rate: the derived class repaints what changes. */
    virtual void softwareFrame()                  { repaint(); }

private:
    void timerCallback() override;
    void requestSnapshot();

    std::atomic<int> viewportWidth { 0 }, viewportHeight { 0 };
    juce::OpenGLTexture texture;
    int textureImageWidth = 0, textureImageHeight = 0;    // render thread only
    juce::int64 lastSnapshotTime;
    bool snapshotsEnabled = true;
    bool usingOpenGL = false;
    int frameRate = 30;
    std::atomic<int> renderedFrames { 0 };

    juce::Image snapshot;
    juce::CriticalSection snapshotLock;
    std::atomic<bool> snapshotDirty { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransparentOpenGLComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOpenGLComponent)
};
