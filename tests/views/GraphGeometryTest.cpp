// Graph area, rubber-band zoom and wheel pan/scale of the graph base, driven through the linear
// view (any view shares them). The expected values are worked out by hand from the layout rules:
// margins of 60/40 pixels left/right and 50/50 top/bottom, times the UI scale.
#include <gtest/gtest.h>

#include "app/AppGlobals.h"
#include "render/OpenGLGraph.h"
#include "views/LinearAnalysisComponent.h"
#include "tests/views/ViewTestSupport.h"

using namespace ViewTestSupport;

namespace
{
    /** A linear view of 1000 × 700 at scale 1: the plot is (60, 50, 900, 600). */
    class GraphGeometryTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The global scale is set before the view is made and sized, so its first layout
            // already uses scale 1 and the plot is (60, 50, 900, 600).
            uiScale = 1.0f;
            view = std::make_unique<LinearAnalysisComponent>();
            view->setSize (1000, 700);
        }

        void TearDown() override
        {
            view.reset();
            // Reset again because the size-and-scale test changes the global scale, which would
            // otherwise carry into later tests.
            uiScale = 1.0f;
        }

        // No mouseDown is sent: the view gets a drag whose press point is `from` and whose current
        // point is `to`, then the release, so selection and zoom must follow from these two events
        // alone.
        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            view->mouseDrag (mouseEvent (*view, to, from));
            view->mouseUp (mouseEvent (*view, to, from));
        }

        std::unique_ptr<LinearAnalysisComponent> view;
    };
}

TEST_F (GraphGeometryTest, GraphAreaFollowsSizeAndScale)
{
    struct Case { int width, height; float scale; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 1000,  700, 1.0f,   { 60, 50, 900, 600 } },
        { 1500, 1050, 1.5f,   { 90, 75, 1350, 900 } },
        { 2000, 1400, 2.0f,   { 120, 100, 1800, 1200 } },
        { 1234,  925, 1.234f, { 74, 61, 1110, 801 } },     // 74.04, 61.7, 1110.6, 801.6 truncated
    };

    for (const auto& c : cases)
    {
        uiScale = c.scale;
        view->setSize (c.width, c.height);
        EXPECT_EQ (view->graphArea, c.expected) << c.width << " x " << c.height << " at " << c.scale;
        EXPECT_EQ (view->openGLGraph->getBounds(), c.expected) << "the graph covers the plot";
        // The static layout rule must agree with the laid-out view, e.g. 1500 × 1050 at 1.5: left
        // 60·1.5 = 90, top 50·1.5 = 75, width 1500 − 100·1.5 = 1350, height 1050 − 100·1.5 = 900.
        EXPECT_EQ (ParentTabComponent::graphAreaFor (c.width, c.height, c.scale), c.expected);
    }
}

TEST_F (GraphGeometryTest, DragZoomMapsTheRubberBandOntoThePlot)
{
    struct Case { juce::Point<float> from, to; juce::Rectangle<float> selection; };
    // In the clipped case the band starts at the plot's left edge 60, so its width is 330 − 60 =
    // 270. In the last case the corners round 500.5→500, 300.5→300, 700.25→700 and 420.75→421,
    // giving 200 × 121.
    const Case cases[] = {
        { { 160, 150 }, { 460, 350 }, { 160, 150, 300, 200 } },
        { { 60, 50 },   { 960, 650 }, { 60, 50, 900, 600 } },        // the whole plot: identity
        { { 30, 200 },  { 330, 400 }, { 60, 200, 270, 200 } },       // from the label margin: clipped to the plot
        { { 500.5f, 300.5f }, { 700.25f, 420.75f }, { 500, 300, 200, 121 } },   // halves round to even
    };

    for (const auto& c : cases)
    {
        // Each case starts from no zoom, so the transform checked below comes from this drag
        // alone.
        view->zoomTransform = {};
        drag (c.from, c.to);
        EXPECT_EQ (view->selection, c.selection);

        const auto& s = c.selection;
        const auto& t = view->zoomTransform;
        auto expectMaps = [&] (juce::Point<float> from, juce::Point<float> to)
        {
            auto p = from.transformedBy (t);
            EXPECT_NEAR (p.x, to.x, 1e-3) << describe (t);
            EXPECT_NEAR (p.y, to.y, 1e-3) << describe (t);
        };

        // The selection must fill the plot: corners to corners and centre to the plot centre (510,
        // 350). For (160, 150, 300, 200) both axes scale by 900/300 = 600/200 = 3.
        expectMaps (s.getTopLeft(), { 60, 50 });
        expectMaps (s.getBottomRight(), { 960, 650 });
        expectMaps (s.getCentre(), { 510, 350 });
    }
}

TEST_F (GraphGeometryTest, BackwardDragResetsTheZoomAndAPlainClickRepeatsTheLastStep)
{
    drag ({ 160, 150 }, { 460, 350 });
    const auto once = view->zoomTransform;
    // Without this guard the comparison with `once` applied twice would also pass for an identity
    // zoom.
    ASSERT_FALSE (once.isIdentity());

    // The selection stays, so releasing without a new drag applies the same step again.
    view->mouseUp (mouseEvent (*view, { 300, 300 }, { 300, 300 }));
    EXPECT_TRUE (sameTransform (view->zoomTransform, once.followedBy (once))) << describe (view->zoomTransform);

    // Each of these drags follows a fresh forward zoom, so a reset is actually seen. The last one
    // ends at x = 160, the start's own x: a zero width resets like a backward drag.
    for (auto to : { juce::Point<float> (100, 350), juce::Point<float> (460, 100), juce::Point<float> (100, 100),
                     juce::Point<float> (160, 350) })    // left, up, both, zero width
    {
        drag ({ 160, 150 }, { 460, 350 });
        drag ({ 160, 150 }, to);
        EXPECT_TRUE (view->zoomTransform.isIdentity()) << to.toString() << " " << describe (view->zoomTransform);
    }
}

TEST_F (GraphGeometryTest, DragsStartingAboveRightOfOrBelowThePlotDoNothing)
{
    drag ({ 160, 150 }, { 460, 350 });
    const auto zoom = view->zoomTransform;
    const auto selection = view->selection;

    // The starts 49, 960 and 650 lie on or just past the top, right and bottom edges, so those
    // edges count as outside for a drag's start. A start in the left margin, by contrast, is
    // clipped to the plot.
    for (auto from : { juce::Point<float> (300, 49), juce::Point<float> (300, 10), juce::Point<float> (960, 300),
                       juce::Point<float> (990, 300), juce::Point<float> (300, 650), juce::Point<float> (300, 690) })
    {
        // Only the drag is sent: the selection must stay that of the first drag, and the zoom is
        // checked once after the loop.
        view->mouseDrag (mouseEvent (*view, from + juce::Point<float> (100, 100), from));
        EXPECT_EQ (view->selection, selection) << from.toString();
    }

    EXPECT_TRUE (sameTransform (view->zoomTransform, zoom));
}

TEST_F (GraphGeometryTest, WheelPansAndScalesInTheMarginsOnly)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    struct Case { juce::Point<float> at; bool control; float deltaY; juce::AffineTransform expected; };
    // Ctrl scales about the plot centre by 1 + 0.4·deltaY (0.5 → 1.2, −0.5 → 0.8), and a plain
    // wheel pans 40 pixels per unit (0.5 → 20). The left margin acts on y, with the pan sign
    // reversed; the area below the plot acts on x. Points level with the plot's edges or outside
    // its span change nothing.
    const Case cases[] = {
        { { 30, 350 },  true,  0.5f,  juce::AffineTransform::scale (1.0f, 1.2f, 510.0f, 350.0f) },
        { { 30, 350 },  true,  -0.5f, juce::AffineTransform::scale (1.0f, 0.8f, 510.0f, 350.0f) },
        { { 30, 350 },  false, 0.5f,  juce::AffineTransform::translation (0.0f, -20.0f) },
        { { 500, 680 }, true,  0.5f,  juce::AffineTransform::scale (1.2f, 1.0f, 510.0f, 350.0f) },
        { { 500, 680 }, false, 0.5f,  juce::AffineTransform::translation (20.0f, 0.0f) },
        { { 500, 680 }, false, -1.0f, juce::AffineTransform::translation (-40.0f, 0.0f) },
        { { 500, 350 }, true,  0.5f,  {} },       // over the plot
        { { 500, 350 }, false, 0.5f,  {} },
        { { 30, 50 },   false, 0.5f,  {} },       // left margin, level with the top edge
        { { 30, 650 },  false, 0.5f,  {} },       // left margin, level with the bottom edge
        { { 30, 680 },  false, 0.5f,  {} },       // below and left of the plot
        { { 60, 680 },  false, 0.5f,  {} },       // below, level with the left edge
        { { 980, 350 }, false, 0.5f,  {} },       // right margin
        { { 500, 20 },  true,  0.5f,  {} },       // above
    };

    for (const auto& c : cases)
    {
        view->zoomTransform = {};
        view->mouseWheelMove (mouseEvent (*view, c.at, c.at, c.control ? ctrl : juce::ModifierKeys()), wheel (c.deltaY));
        EXPECT_TRUE (sameTransform (view->zoomTransform, c.expected))
            << c.at.toString() << (c.control ? " ctrl " : " ") << c.deltaY << ": " << describe (view->zoomTransform);
    }

    // Steps accumulate on the zoom already there.
    view->zoomTransform = juce::AffineTransform::scale (2.0f);
    view->mouseWheelMove (mouseEvent (*view, { 30, 350 }, { 30, 350 }), wheel (1.0f));
    // The pan is appended after the existing scale, so it stays 40 screen pixels and is not
    // doubled by the zoom of 2.
    EXPECT_TRUE (sameTransform (view->zoomTransform, juce::AffineTransform::scale (2.0f).translated (0.0f, -40.0f)));
}

TEST_F (GraphGeometryTest, EventsFromTheGraphArePlacedInViewCoordinates)
{
    // The graph passes clicks through; events that reach the view via a child (the stored-graph
    // list) arrive in that child's coordinates.
    auto& list = view->storedGraphsList;
    const auto offset = list.getPosition().toFloat();
    // View points are turned into list coordinates by subtracting the list's position. The view
    // must map them back, giving the same band as a direct drag from (160, 150) to (460, 350).
    const auto from = juce::Point<float> (160, 150) - offset, to = juce::Point<float> (460, 350) - offset;
    // The list is both event component and originator, with the press at `from`, one click and the
    // dragged flag set.
    auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {},
                               juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                               &list, &list, juce::Time::getCurrentTime(), from, juce::Time::getCurrentTime(), 1, true);
    view->mouseDrag (e);
    EXPECT_EQ (view->selection, juce::Rectangle<float> (160, 150, 300, 200));
}

TEST_F (GraphGeometryTest, WithoutEngineTheFrameAndTheHintShowAndASuspendedViewDrawsNothing)
{
    auto image = view->createComponentSnapshot (view->getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (500, 100), backgroundColour);
    EXPECT_EQ (image.getPixelAt (60, 100), gridColour) << "left edge of the plot";
    EXPECT_EQ (image.getPixelAt (960, 100), gridColour) << "right edge of the plot";
    EXPECT_EQ (image.getPixelAt (500, 50), gridColour) << "top edge of the plot";

    // Counts non-background pixels in a 400 × 20 band through the plot's middle row; more than 100
    // means the hint text is drawn there.
    int hintPixels = 0;
    for (int y = 340; y < 360; ++y)
        for (int x = 300; x < 700; ++x)
            hintPixels += image.getPixelAt (x, y) != backgroundColour ? 1 : 0;
    EXPECT_GT (hintPixels, 100) << "\"Please load a plugin to start with the analysis\" in the middle of the plot";
    // With no engine the GL graph is not attached to the view, so the software painting above is
    // what shows.
    EXPECT_EQ (view->openGLGraph->getParentComponent(), nullptr);

    view->suspendDrawing();
    EXPECT_FALSE (view->active);
    EXPECT_FALSE (view->openGLGraph->readyToRender);
    image = view->createComponentSnapshot (view->getLocalBounds(), false);
    // While suspended, the plot interior no longer shows the background colour that normal
    // painting gives it.
    EXPECT_NE (image.getPixelAt (500, 100), backgroundColour);

    // Resuming must restore both flags and the painted background at the same point.
    view->resumeDrawing();
    EXPECT_TRUE (view->active);
    EXPECT_TRUE (view->openGLGraph->readyToRender);
    image = view->createComponentSnapshot (view->getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (500, 100), backgroundColour);
}
