#include "render/TransparentOpenGLComponent.h"

using namespace juce::gl;

TransparentOpenGLComponent::TransparentOpenGLComponent()
{
    setOpaque (false);
    context.setRenderer (this);

    // JUCE paints the component over each GL frame, and to do so renders the frame under the
    // message manager lock: the views' curve functions, called from the frame, rely on that
    // lock to read their own state (see app/LockOrder.h). The component itself paints nothing
    // while OpenGL draws.
    context.setComponentPaintingEnabled (true);

    // Frames are triggered by the pacing timer below, and only when something changed:
    // free-running, llvmpipe would take a whole core per visible graph away from the
    // measurement threads.
    context.setContinuousRepainting (false);
}

TransparentOpenGLComponent::~TransparentOpenGLComponent()
{
    stopTimer();
    context.detach();
}

//==============================================================================
void TransparentOpenGLComponent::setUseOpenGL (bool shouldUseOpenGL)
{
    if (shouldUseOpenGL == usingOpenGL)
        return;

    usingOpenGL = shouldUseOpenGL;

    if (usingOpenGL)
    {
        viewportWidth = viewportHeight = 0;
        context.attachTo (*this);
    }
    else
    {
        context.detach();
    }

    backgroundDirty = true;
    requestFrame();

    if (! drawingStopped)
        startPacing (true);

    repaint();
}

void TransparentOpenGLComponent::stopDrawing()
{
    drawingStopped = true;
    stopTimer();
    usingOpenGL = false;
    context.detach();
}

void TransparentOpenGLComponent::setFrameRate (int framesPerSecond)
{
    frameRate = juce::jlimit (1, 120, framesPerSecond);

    if (! drawingStopped)
        startPacing (true);
}

void TransparentOpenGLComponent::setLookRate (int looksPerSecond)
{
    lookRate = juce::jlimit (1, 120, looksPerSecond);

    if (! drawingStopped && isTimerRunning() && fastTicksLeft == 0)
        startPacing (false);
}

void TransparentOpenGLComponent::startPacing (bool fast)
{
    // Half a second at the frame rate after the last request: a drag or a zoom asks for frames
    // in bursts, and falling back between two of its events would lag the picture.
    if (fast)
    {
        const bool wasFast = isTimerRunning() && fastTicksLeft > 0;
        fastTicksLeft = juce::jmax (1, frameRate / 2);

        if (! wasFast)
            startTimerHz (frameRate);
    }
    else
    {
        fastTicksLeft = 0;
        startTimerHz (juce::jmin (lookRate, frameRate));
    }
}

void TransparentOpenGLComponent::requestFrame()
{
    frameRequested = true;

    if (juce::MessageManager::existsAndIsCurrentThread() && ! drawingStopped && isShowing())
        startPacing (true);
}

void TransparentOpenGLComponent::wakePacer()
{
    if (! drawingStopped && ! isTimerRunning() && isShowing())
        startPacing (true);
}

void TransparentOpenGLComponent::backgroundChanged() noexcept
{
    // The snapshot paints the ancestors, which would report their own painting back here.
    if (usingOpenGL && ! takingSnapshot)
        backgroundDirty = true;
}

void TransparentOpenGLComponent::timerCallback()
{
    if (! isShowing())
    {
        // Nothing to draw for: the pacer sleeps until the component is shown again.
        wasShowing = false;
        stopTimer();
        return;
    }

    ++pacerTicks;

    // Asked every tick, so that the derived class keeps its record of what it last drew.
    bool wanted = hasNewContent();

    if (frameRequested.exchange (false))
        wanted = true;

    // Nobody asked for a while: back to a few looks a second.
    if (fastTicksLeft > 0 && --fastTicksLeft == 0)
        startTimerHz (juce::jmin (lookRate, frameRate));

    if (! wasShowing)
    {
        // Whatever changed while hidden went unseen: background and curves are drawn anew.
        wasShowing = true;
        backgroundDirty = true;
        wanted = true;
    }

    if (backgroundDirty && usingOpenGL)
    {
        takeSnapshot();
        frameRequested = false;   // the snapshot's request is served by this tick's frame
        wanted = true;
    }

    if (! wanted)
        return;

    if (usingOpenGL)
    {
        framePending = true;
        context.triggerRepaint();
    }
    else
    {
        softwareFrame();
    }
}

//==============================================================================
void TransparentOpenGLComponent::newOpenGLContextCreated()
{
    viewportWidth = viewportHeight = 0;
}

void TransparentOpenGLComponent::openGLContextClosing()
{
    texture.release();
    textureImageWidth = textureImageHeight = 0;
}

void TransparentOpenGLComponent::renderOpenGL()
{
    ++renderedFrames;
    framePending = false;

    juce::OpenGLHelpers::clear (juce::Colours::transparentBlack);
    glClear (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);

    if (viewport[2] != viewportWidth || viewport[3] != viewportHeight)
    {
        viewportWidth = viewport[2];
        viewportHeight = viewport[3];
        requestSnapshot();
    }

    if (snapshotDirty.load())
    {
        const juce::ScopedLock sl (snapshotLock);

        if (snapshot.isValid())
        {
            texture.loadImage (snapshot);
            textureImageWidth = snapshot.getWidth();
            textureImageHeight = snapshot.getHeight();
        }

        snapshotDirty = false;
    }

    if (texture.getTextureID() != 0 && textureImageWidth > 0)
    {
        // The texture is stored bottom row first, so t = 0 is the image's bottom, which is
        // where the viewport's y = −1 lies: no flip needed.
        const auto s = (float) textureImageWidth / (float) texture.getWidth();
        const auto t = (float) textureImageHeight / (float) texture.getHeight();

        glDisable (GL_BLEND);
        glEnable (GL_TEXTURE_2D);
        texture.bind();
        glColor4f (1.0f, 1.0f, 1.0f, 1.0f);

        glBegin (GL_QUADS);
        glTexCoord2f (0.0f, 0.0f); glVertex2f (-1.0f, -1.0f);
        glTexCoord2f (s, 0.0f);    glVertex2f (1.0f, -1.0f);
        glTexCoord2f (s, t);       glVertex2f (1.0f, 1.0f);
        glTexCoord2f (0.0f, t);    glVertex2f (-1.0f, 1.0f);
        glEnd();

        texture.unbind();
        glDisable (GL_TEXTURE_2D);
    }

    renderGraph (viewportWidth, viewportHeight);
}

//==============================================================================
void TransparentOpenGLComponent::requestSnapshot()
{
    juce::WeakReference<TransparentOpenGLComponent> self (this);

    snapshotRequested = true;

    juce::MessageManager::callAsync ([self]
    {
        if (auto* component = self.get())
        {
            component->snapshotRequested = false;
            component->takeSnapshot();
        }
    });
}

void TransparentOpenGLComponent::takeSnapshot()
{
    backgroundDirty = false;

    int width = viewportWidth.load() > 0 ? viewportWidth.load() : getWidth();
    int height = viewportHeight.load() > 0 ? viewportHeight.load() : getHeight();

    if (width <= 0 || height <= 0)
        return;

    ++snapshots;
    const juce::ScopedValueSetter<bool> painting (takingSnapshot, true);

    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);

        // The viewport may be larger than the component on a scaled display.
        g.addTransform (juce::AffineTransform::scale ((float) width / (float) juce::jmax (1, getWidth()),
                                                      (float) height / (float) juce::jmax (1, getHeight())));

        // Painting the nearest opaque ancestor (or the top one) with its children covers
        // everything behind this component.
        juce::Component* ancestor = getParentComponent();

        while (ancestor != nullptr && ! ancestor->isOpaque() && ancestor->getParentComponent() != nullptr)
            ancestor = ancestor->getParentComponent();

        if (ancestor != nullptr)
        {
            g.setOrigin (-ancestor->getLocalPoint (this, juce::Point<int>()));
            ancestor->paintEntireComponent (g, false);
        }
    }

    {
        const juce::ScopedLock sl (snapshotLock);
        snapshot = image;
        snapshotDirty = true;
    }

    // A new background is drawn with the next tick's frame; it asks for no faster pacing.
    frameRequested = true;
}

juce::Image TransparentOpenGLComponent::getSnapshot()
{
    const juce::ScopedLock sl (snapshotLock);
    return snapshot.createCopy();
}
