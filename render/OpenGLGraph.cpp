#include "render/OpenGLGraph.h"
#include "analysis/ColumnEnvelope.h"
#include "context/UiContext.h"
#include "analysis/AnalysisMode.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
    const juce::Colour selectionColour (0xff90ee90);

    /** Turns curves into a frame's strips in viewport coordinates (−1 … +1, y up) with as few
        vertices as draw the same picture. A curve with more points than the frame has pixel
        columns goes through a column envelope, at most four vertices per column whatever its
        length (seconds of a sine at the sample rate swing across the plot between samples,
        and a software rasteriser would spend seconds on every segment). Every strip then
        keeps only points more than a quarter pixel from the last kept one: a 32767-point
        spectrum costs about as many vertices as the plot is wide. */
    class StripBuilder
    {
    public:
        StripBuilder (int width, int height)
            : numColumns (width), halfWidth ((float) width * 0.5f), halfHeight ((float) height * 0.5f) {}

        /** Fills the strip with a curve of `count` points; pointAt (k) gives point k in
            viewport coordinates. */
        template <typename PointAt>
        void addCurve (OpenGLGraph::Strip& strip, size_t count, PointAt&& pointAt)
        {
            if (count > (size_t) numColumns && addThroughEnvelope (strip, count, pointAt))
                return;

            strip.points.reserve (std::min (count, (size_t) (4 * numColumns + 16)));

            for (size_t k = 0; k < count; ++k)
                addThinned (strip, pointAt (k));
        }

        /** The same for a stored or computed curve mapped to the viewport by `transform`. */
        void addCurve (OpenGLGraph::Strip& strip, const CurveSource::Curve& curve, const juce::AffineTransform& transform)
        {
            auto pointAt = [&] (size_t k) { return curve[k].transformedBy (transform); };

            // Without rotation or shear (every graph's zoom), dense curves take the envelope's
            // fast path: viewport pixel = point · scale + offset on each axis.
            if (curve.size() > (size_t) numColumns && transform.mat01 == 0.0f && transform.mat10 == 0.0f)
            {
                envelope.reset (-2, numColumns + 4);

                if (envelope.addMapped (curve.data(), curve.size(), transform.mat00 * halfWidth, (transform.mat02 + 1.0f) * halfWidth,
                                        transform.mat11 * halfHeight, (transform.mat12 + 1.0f) * halfHeight))
                {
                    finishThroughEnvelope (strip, curve.size(), pointAt);
                    return;
                }
            }

            addCurve (strip, curve.size(), pointAt);
        }

    private:
        template <typename PointAt>
        bool addThroughEnvelope (OpenGLGraph::Strip& strip, size_t count, PointAt& pointAt)
        {
            // Two columns beyond each edge: a 2-pixel line there still reaches into the plot.
            envelope.reset (-2, numColumns + 4);

            for (size_t k = 0; k < count; ++k)
            {
                const auto p = pointAt (k);

                // A curve that goes back in x is no function of x: drawn point by point.
                if (! envelope.add ((p.x + 1.0f) * halfWidth, (p.y + 1.0f) * halfHeight))
                    return false;
            }

            finishThroughEnvelope (strip, count, pointAt);
            return true;
        }

        /** Turns the filled envelope into the strip's line pieces and bars. */
        template <typename PointAt>
        void finishThroughEnvelope (OpenGLGraph::Strip& strip, size_t count, PointAt& pointAt)
        {

            // Columns the curve sweeps by more than a few pixels become bars: a rasteriser
            // fills their area once instead of every stroke of a zigzag through them.
            reduced.clear();
            pieceStarts.clear();
            bars.clear();
            envelope.appendStrip (reduced, pieceStarts, bars, 3.0f);
            // The envelope ends two columns beyond the edges; where the line runs on out of
            // sight, it is taken on to the curve's own ends, as every segment drawn would be.
            const auto firstPoint = pointAt (0), lastPoint = pointAt (count - 1);
            const bool lineAtStart = ! reduced.empty() && (bars.empty() || reduced.front().x <= bars.front().x);
            const bool lineAtEnd = ! reduced.empty() && (bars.empty() || reduced.back().x >= bars.back().x);
            strip.points.reserve (reduced.size() + 2);

            if (lineAtStart && firstPoint.isFinite() && (firstPoint.x + 1.0f) * halfWidth < -2.0f)
                strip.points.push_back (firstPoint);

            size_t nextPiece = 0;

            for (size_t i = 0; i < reduced.size(); ++i)
            {
                const juce::Point<float> p (reduced[i].x / halfWidth - 1.0f, reduced[i].y / halfHeight - 1.0f);

                if (nextPiece < pieceStarts.size() && pieceStarts[nextPiece] == i)
                {
                    ++nextPiece;
                    strip.pieceStarts.push_back (strip.points.size());
                    strip.points.push_back (p);
                    continue;
                }

                addThinned (strip, p);
            }

            if (lineAtEnd && lastPoint.isFinite() && (lastPoint.x + 1.0f) * halfWidth > (float) numColumns + 2.0f)
                addThinned (strip, lastPoint);

            strip.bars.reserve (bars.size());

            for (auto b : bars)
                strip.bars.push_back ({ b.x / halfWidth - 1.0f, b.low / halfHeight - 1.0f, b.high / halfHeight - 1.0f });
        }

        void addThinned (OpenGLGraph::Strip& strip, juce::Point<float> p)
        {
            auto& points = strip.points;

            // A point without a value (a step with no figure) is a hole: the line stops
            // there and goes on as a new piece from the next point that has one.
            if (! p.isFinite())
            {
                if (! points.empty() && (strip.pieceStarts.empty() || strip.pieceStarts.back() != points.size()))
                    strip.pieceStarts.push_back (points.size());

                return;
            }

            if (! points.empty() && ! strip.pieceStarts.empty() && strip.pieceStarts.back() == points.size())
            {
                points.push_back (p);
                return;
            }

            if (! points.empty())
            {
                auto last = points.back();
                auto dx = (p.x - last.x) * halfWidth, dy = (p.y - last.y) * halfHeight;

                if (dx * dx + dy * dy <= 0.0625f)
                    return;
            }

            points.push_back (p);
        }

        int numColumns;
        float halfWidth, halfHeight;
        analysis::ColumnEnvelope envelope;
        std::vector<analysis::CurvePoint> reduced;
        std::vector<size_t> pieceStarts;
        std::vector<analysis::ColumnEnvelope::Bar> bars;
    };
}

//==============================================================================
OpenGLGraph::OpenGLGraph (CurveSource& ownerToUse)
    : owner (ownerToUse)
{
}

OpenGLGraph::~OpenGLGraph()
{
    // The render thread calls back into the owner: it must stop before anything goes.
    context.detach();
}

OpenGLGraph::ScopedPause::ScopedPause (OpenGLGraph& g) : graph (g)
{
    const juce::ScopedLock sl (graph.renderLock);
    graph.readyToRender = false;
}

OpenGLGraph::ScopedPause::~ScopedPause()
{
    {
        const juce::ScopedLock sl (graph.renderLock);
        graph.readyToRender = true;
    }

    graph.requestFrame();
}

bool OpenGLGraph::hasNewContent()
{
    owner.lookForChanges();

    bool ready;
    {
        const juce::ScopedLock sl (renderLock);
        ready = readyToRender;
    }

    const auto stamp = owner.getContentStamp();
    const bool changed = stamp != lastContentStamp || (ready && ! lastReady);
    lastContentStamp = stamp;
    lastReady = ready;
    return changed;
}

//==============================================================================
juce::Colour OpenGLGraph::colourForCurve (int source, int index, int analysisMode)
{
    if (analysisMode == AnalysisMode::hammerstein)
    {
        auto colour = curvePalette[juce::jmax (0, index) % 11];

        if (source == 1)
            return juce::Colour (colour.getHue() + 0.075f, colour.getSaturation(), colour.getBrightness(), colour.getAlpha());

        if (source == 2)
            return juce::Colour ((juce::uint8) (colour.getRed() * 0.7142857f),
                                 (juce::uint8) (colour.getGreen() * 0.7142857f),
                                 (juce::uint8) (colour.getBlue() * 0.7142857f),
                                 colour.getAlpha());
        return colour;
    }

    return curveColour (juce::jlimit (0, 2, source) * 2 + (index > 0 ? 1 : 0));
}

std::vector<OpenGLGraph::Strip> OpenGLGraph::collectStrips (int width, int height)
{
    std::vector<Strip> strips;

    const auto area = owner.getGraphArea().toFloat();

    if (area.isEmpty() || width <= 0 || height <= 0)
        return strips;

    // Normalised point → unzoomed plot pixels → zoom → viewport (−1 … +1 over the area, y up).
    const auto plotToViewport = juce::AffineTransform::translation (-area.getX(), -area.getY())
                                    .scaled (2.0f / area.getWidth(), -2.0f / area.getHeight())
                                    .translated (-1.0f, 1.0f);
    const auto transform = juce::AffineTransform (0.5f * area.getWidth(), 0.0f, area.getX() + 0.5f * area.getWidth(),
                                                  0.0f, -0.5f * area.getHeight(), area.getY() + 0.5f * area.getHeight())
                               .followedBy (owner.getZoomTransform())
                               .followedBy (plotToViewport);

    StripBuilder builder (width, height);

    auto addCurve = [&] (const CurveSource::Curve& curve, juce::Colour colour)
    {
        strips.push_back ({ colour, {}, false });
        builder.addCurve (strips.back(), curve, transform);
    };

    {
        const juce::ScopedLock sl (owner.getCurveLock());
        const auto& stored = owner.getStoredCurves();

        for (size_t i = 0; i < stored.size(); ++i)
            addCurve (stored[i], owner.getStoredCurveColour ((int) i));
    }

    const int mode = owner.getAnalysisMode();

    if (owner.hasLiveSource (0) && owner.hasLiveSource (1) && owner.isShowingDifference())
    {
        CurveSource::Curves curves1;
        int n1 = 0, n2 = 0;

        const juce::ScopedLock sl (curveComputationLock);

        if (auto* c = owner.computeCurvesOf (0, n1))
            curves1.assign (c->begin(), c->begin() + juce::jlimit (0, (int) c->size(), n1));

        const auto* c2 = owner.computeCurvesOf (1, n2);
        const int n = c2 == nullptr ? 0 : juce::jmin ((int) curves1.size(), juce::jlimit (0, (int) c2->size(), n2));

        for (int i = 0; i < n; ++i)
        {
            const auto& a = curves1[(size_t) i];
            const auto& b = (*c2)[(size_t) i];
            strips.push_back ({ colourForCurve (0, i, mode), {}, false });
            builder.addCurve (strips.back(), juce::jmin (a.size(), b.size()), [&] (size_t k)
            {
                auto pa = a[k].transformedBy (transform), pb = b[k].transformedBy (transform);
                return juce::Point<float> (pa.x, pa.y - pb.y);
            });
        }
    }
    else
    {
        for (int source = 0; source < 3; ++source)
        {
            if (! owner.isSourceShown (source))
                continue;

            int numCurves = 0;
            const juce::ScopedLock sl (curveComputationLock);
            const auto* curves = owner.computeCurvesOf (source, numCurves);

            if (curves == nullptr)
                continue;

            for (int i = 0; i < juce::jlimit (0, (int) curves->size(), numCurves); ++i)
                addCurve ((*curves)[(size_t) i], colourForCurve (source, i, mode));
        }
    }

    {
        // The marks through the same zoom as the curves, their triangles in whole pixels.
        const juce::ScopedLock sl (owner.getCurveLock());
        const float pixelX = 2.0f / (float) width, pixelY = 2.0f / (float) height;

        for (const auto& mark : owner.getPeakMarks())
        {
            auto p = mark.point.transformedBy (transform);

            if (std::isfinite (mark.subtrahendY))
                p.y -= juce::Point<float> (mark.point.x, mark.subtrahendY).transformedBy (transform).y;

            if (! p.isFinite())
                continue;

            Strip triangle;
            triangle.colour = mark.colour;
            triangle.points = { { p.x - 4.5f * pixelX, p.y + 10.0f * pixelY }, { p.x + 4.5f * pixelX, p.y + 10.0f * pixelY },
                                { p.x, p.y + 2.0f * pixelY } };
            triangle.closed = triangle.filled = true;
            strips.push_back (std::move (triangle));
        }
    }

    const auto selection = owner.getSelection();

    if (selection.getWidth() > 0 && selection.getHeight() > 0
         && juce::ModifierKeys::currentModifiers.isLeftButtonDown())
    {
        strips.push_back ({ selectionColour, {}, true });

        for (auto corner : { selection.getTopLeft(), selection.getTopRight(),
                             selection.getBottomRight(), selection.getBottomLeft() })
            strips.back().points.push_back (corner.transformedBy (plotToViewport));
    }

    return strips;
}

//==============================================================================
void OpenGLGraph::renderGraph (int width, int height)
{
    const juce::ScopedLock sl (renderLock);

    if (! readyToRender)
        return;

    auto strips = collectStrips (width, height);

    if (exportRequested.load())
    {
        if (! renderExportFrame (strips, width, height))
            exportImage = {};

        exportRequested = false;
        exportDone.signal();
    }

    drawStripsWithOpenGL (strips, width, height);
}

void OpenGLGraph::drawStripsWithOpenGL (const std::vector<Strip>& strips, int width, int height)
{
    glEnable (GL_LINE_SMOOTH);
    glHint (GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable (GL_BLEND);

    // Colour blends as usual; alpha accumulates so that the frame stays a valid premultiplied
    // image when it is read back for export.
    glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask (GL_FALSE);
    glLineWidth (2.0f);

    for (auto& strip : strips)
    {
        if (strip.colour.isTransparent() || (strip.points.empty() && strip.bars.empty()))
            continue;

        glColor4ub (strip.colour.getRed(), strip.colour.getGreen(), strip.colour.getBlue(), strip.colour.getAlpha());

        for (size_t piece = 0, begin = 0; begin < strip.points.size(); ++piece)
        {
            const size_t end = piece < strip.pieceStarts.size() ? strip.pieceStarts[piece] : strip.points.size();
            glBegin (strip.filled ? GL_POLYGON : strip.closed ? GL_LINE_LOOP : GL_LINE_STRIP);

            for (size_t i = begin; i < end; ++i)
                glVertex2f (strip.points[i].x, strip.points[i].y);

            glEnd();
            begin = end;
        }

        if (! strip.bars.empty())
        {
            // An opaque colour blends to itself: the bars, most of a frame's pixels, skip it
            // (the mask needs blending for the pixels it leaves out).
            const bool opaque = strip.colour.isOpaque() && strip.bars.size() < minBarsForMask;

            if (opaque)
                glDisable (GL_BLEND);

            // A bar's ends go to the row borders that leave the same pixel centres inside it, so
            // the bars can be merged into fewer rectangles without changing a pixel. A bar reaches
            // a half line width (one pixel) beyond the curve's extremes.
            const float halfWidth = 0.5f * (float) width, halfHeight = 0.5f * (float) height;
            pixelBars.clear();

            for (const auto& b : strip.bars)
                pixelBars.push_back ({ (int) std::floor ((b.x + 1.0f) * halfWidth),
                                       (int) std::ceil ((b.low + 1.0f) * halfHeight - 1.5f),
                                       (int) std::ceil ((b.high + 1.0f) * halfHeight + 0.5f) });

            if (pixelBars.size() >= minBarsForMask)
                drawPixelBarsThroughMask (width, height);
            else
                drawPixelBarsAsQuads (width, height);

            if (opaque)
                glEnable (GL_BLEND);
        }
    }

    glDepthMask (GL_TRUE);
    glDisable (GL_LINE_SMOOTH);
}

void OpenGLGraph::drawPixelBarsAsQuads (int width, int height)
{
    const float halfWidth = 0.5f * (float) width, halfHeight = 0.5f * (float) height;
    glBegin (GL_QUADS);

    analysis::coverPixelBars (pixelBars.data(), pixelBars.size(), [&] (int left, int right, int low, int high)
    {
        const float x0 = (float) left / halfWidth - 1.0f, x1 = (float) right / halfWidth - 1.0f;
        const float y0 = (float) low / halfHeight - 1.0f, y1 = (float) high / halfHeight - 1.0f;
        glVertex2f (x0, y0);
        glVertex2f (x1, y0);
        glVertex2f (x1, y1);
        glVertex2f (x0, y1);
    });

    glEnd();
}

void OpenGLGraph::drawPixelBarsThroughMask (int width, int height)
{
    // A software rasteriser sets up every rectangle on its own, and a waveform's columns seldom
    // share their ends: hundreds of one-pixel-wide rectangles cost it many times what their
    // pixels do. Their pixels go into a mask instead, drawn by one quad over the bars' extent
    // in the strip's colour; each texel lies on one pixel centre, so the same pixels are lit.
    int left = width, right = 0, low = height, high = 0;

    for (const auto& b : pixelBars)
    {
        if (b.high <= b.low)
            continue;

        left = std::min (left, b.x);
        right = std::max (right, b.x + 1);
        low = std::min (low, b.low);
        high = std::max (high, b.high);
    }

    left = std::max (left, 0);
    low = std::max (low, 0);
    right = std::min (right, width);
    high = std::min (high, height);

    if (right <= left || high <= low)
        return;

    const int w = right - left, h = high - low;
    barMask.assign ((size_t) w * (size_t) h, 0);

    for (const auto& b : pixelBars)
    {
        if (b.x < left || b.x >= right)
            continue;

        for (int row = std::max (b.low, low); row < std::min (b.high, high); ++row)
            barMask[(size_t) (row - low) * (size_t) w + (size_t) (b.x - left)] = 255;
    }

    if (barMaskTexture == 0)
    {
        glGenTextures (1, &barMaskTexture);
        glBindTexture (GL_TEXTURE_2D, barMaskTexture);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    glBindTexture (GL_TEXTURE_2D, barMaskTexture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, barMask.data());
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);

    glEnable (GL_TEXTURE_2D);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    const float halfWidth = 0.5f * (float) width, halfHeight = 0.5f * (float) height;
    const float x0 = (float) left / halfWidth - 1.0f, x1 = (float) right / halfWidth - 1.0f;
    const float y0 = (float) low / halfHeight - 1.0f, y1 = (float) high / halfHeight - 1.0f;

    // Texture rows run upwards from its first row, as the viewport's do.
    glBegin (GL_QUADS);
    glTexCoord2f (0.0f, 0.0f); glVertex2f (x0, y0);
    glTexCoord2f (1.0f, 0.0f); glVertex2f (x1, y0);
    glTexCoord2f (1.0f, 1.0f); glVertex2f (x1, y1);
    glTexCoord2f (0.0f, 1.0f); glVertex2f (x0, y1);
    glEnd();

    glDisable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, 0);
}

void OpenGLGraph::openGLContextClosing()
{
    if (barMaskTexture != 0)
        glDeleteTextures (1, &barMaskTexture);

    barMaskTexture = 0;
    TransparentOpenGLComponent::openGLContextClosing();
}

bool OpenGLGraph::renderExportFrame (const std::vector<Strip>& strips, int width, int height)
{
    juce::OpenGLFrameBuffer frameBuffer;

    if (width <= 0 || height <= 0 || ! frameBuffer.initialise (context, width, height))
        return false;

    if (! frameBuffer.makeCurrentRenderingTarget())
        return false;

    glViewport (0, 0, width, height);
    juce::OpenGLHelpers::clear (juce::Colours::transparentBlack);
    drawStripsWithOpenGL (strips, width, height);

    juce::HeapBlock<juce::PixelARGB> pixels ((size_t) width * (size_t) height);
    const bool read = frameBuffer.readPixels (pixels, { width, height });
    frameBuffer.releaseAsRenderingTarget();
    glViewport (0, 0, width, height);

    if (! read)
        return false;

    // GL rows run bottom-up.
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            memcpy (data.getLinePointer (y), pixels + (size_t) (height - 1 - y) * (size_t) width,
                    (size_t) width * sizeof (juce::PixelARGB));
    }

    exportImage = image;
    return true;
}

juce::Image OpenGLGraph::renderExportImage (int timeoutMs)
{
    if (! isUsingOpenGL() || ! context.isAttached() || ! isShowing())
    {
        // Without a render thread the frame is drawn here, from the same strips.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
        juce::Graphics g (image);
        const juce::ScopedLock sl (renderLock);

        if (readyToRender)
            drawStrips (g, collectStrips (getWidth(), getHeight()), getWidth(), getHeight());

        return image;
    }

    exportDone.reset();
    exportRequested.exchange (true);
    context.triggerRepaint();

    // The render thread may wait for the message thread (a context being attached or resized),
    // so the message thread keeps dispatching while it waits.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    bool done = false;

    while (! (done = exportDone.wait (5)) && juce::Time::getMillisecondCounter() < deadline)
    {
       #if JUCE_MODAL_LOOPS_PERMITTED
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
       #endif
    }

    if (! done)
    {
        exportRequested = false;
        return {};
    }

    const juce::ScopedLock sl (renderLock);
    return exportImage;
}

//==============================================================================
void OpenGLGraph::paint (juce::Graphics& g)
{
    // With OpenGL the context paints this component over its GL frame: it must stay empty.
    if (isUsingOpenGL())
        return;

    const juce::ScopedLock sl (renderLock);

    if (readyToRender)
    {
        drawStrips (g, collectStrips (getWidth(), getHeight()), getWidth(), getHeight());
        countSoftwareFrame();
    }
}

void OpenGLGraph::drawStrips (juce::Graphics& g, const std::vector<Strip>& strips, int width, int height)
{
    const auto toPixels = juce::AffineTransform::scale ((float) width * 0.5f, (float) -height * 0.5f)
                              .translated ((float) width * 0.5f, (float) height * 0.5f);

    for (auto& strip : strips)
    {
        if (strip.colour.isTransparent() || (strip.points.empty() && strip.bars.empty()))
            continue;

        g.setColour (strip.colour);

        if (! strip.points.empty())
        {
            juce::Path path;
            path.preallocateSpace ((int) strip.points.size() * 3 + 4);
            size_t nextPiece = 0;

            for (size_t i = 0; i < strip.points.size(); ++i)
            {
                const auto p = strip.points[i].transformedBy (toPixels);

                if (i == 0 || (nextPiece < strip.pieceStarts.size() && strip.pieceStarts[nextPiece] == i))
                {
                    if (i > 0)
                        ++nextPiece;

                    path.startNewSubPath (p);
                }
                else
                {
                    path.lineTo (p);
                }
            }

            if (strip.closed)
                path.closeSubPath();

            if (strip.filled)
                g.fillPath (path);
            else
                g.strokePath (path, juce::PathStrokeType (2.0f));
        }

        // One pixel column wide, a half line width beyond the extremes, as the OpenGL frame;
        // whole pixels, which the software renderer fills without building an edge table.
        for (auto b : strip.bars)
        {
            const auto top = juce::Point<float> (b.x, b.high).transformedBy (toPixels);
            const auto bottom = juce::Point<float> (b.x, b.low).transformedBy (toPixels);
            const int y = juce::roundToInt (top.y - 1.0f);
            g.fillRect ((int) std::floor (top.x), y, 1, juce::jmax (1, juce::roundToInt (bottom.y + 1.0f) - y));
        }
    }
}
