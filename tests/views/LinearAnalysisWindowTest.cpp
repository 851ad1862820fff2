// The linear view in a real window with a live engine on the reference mono gain plug-in: the
// screen (taken with ImageMagick's import, as a user's screenshot would be) and the PNG export
// must show slot 1's curve where +6 dB lies, once drawn with OpenGL and once in software.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/support/PollUntil.h"
#include "app/AppGlobals.h"
#include "app/Exporter.h"
#include "render/OpenGLGraph.h"
#include "views/LinearAnalysisComponent.h"
#include "views/StoredGraphsListBoxModel.h"

namespace
{
    using ViewWindow::screenshot;

    class LinearAnalysisWindowTest : public ViewInWindowTest<LinearAnalysisComponent>
    {
    protected:
        LinearAnalysisWindowTest() : ViewInWindowTest ("Klanquist linear view") {}

        void TearDown() override
        {
            ViewInWindowTest::TearDown();
            engine.reset();
        }

        std::unique_ptr<ReferenceEngine> engine;
    };
}

TEST_P (LinearAnalysisWindowTest, ScreenAndExportShowSlotOnesCurveAtItsGain)
{
    const bool openGL = GetParam();
    engine = std::make_unique<ReferenceEngine> (KQ_URI_MONO_GAIN, 6.0);
    ASSERT_TRUE (engine->isValid()) << engine->error;
    ASSERT_TRUE (engine->startFor (*view, 1));

    const int framesBefore = view->openGLGraph->getNumRenderedFrames();

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto name = juce::String ("linear-analysis-") + (openGL ? "opengl" : "software");

    // +6 dB on the ±10 dB axis lies a fifth of the plot height below its top, 0 dB halfway.
    const auto area = view->graphArea;
    const int x0 = area.getX() + 10, x1 = area.getRight() - 10;
    const int curveY = area.getY() + area.getHeight() / 5, centreY = area.getCentreY();
    const auto origin = view->getScreenPosition();

    // Screenshots until the graph has drawn and the curve is on screen; the last one is judged.
    juce::Image shot;
    TestPolling::pollUntilPumping ([&]
    {
        if (view->openGLGraph->getNumRenderedFrames() == framesBefore)
            return false;

        shot = screenshot (folder.getChildFile (name + ".png"));
        return shot.isValid()
            && CurvePixels::shareOfColumnsWithColour (shot, origin.x + x0, origin.x + x1, origin.y + curveY, leftGraphColour, backgroundColour) > 0.95;
    }, 30000, 100);

    // Frame rates are measured by views_frame_rate, not here: the graph only has to draw.
    ASSERT_GT (view->openGLGraph->getNumRenderedFrames(), framesBefore) << "the graph never drew";

    ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";

    EXPECT_GT (CurvePixels::shareOfColumnsWithColour (shot, origin.x + x0, origin.x + x1, origin.y + curveY, leftGraphColour, backgroundColour), 0.95);
    EXPECT_LT (CurvePixels::shareOfColumnsWithColour (shot, origin.x + x0, origin.x + x1, origin.y + centreY + 20, leftGraphColour, backgroundColour), 0.05);

    // The view's own painting shows through around the curve: the frame's left edge and the
    // background inside the plot.
    EXPECT_TRUE (CurvePixels::similar (shot.getPixelAt (origin.x + area.getX(), origin.y + centreY + 20), gridColour, 8));
    EXPECT_TRUE (CurvePixels::similar (shot.getPixelAt (origin.x + area.getCentreX() + 7, origin.y + centreY + 20), backgroundColour, 8));

    // The PNG export holds the same curve.
    auto frame = view->openGLGraph->renderExportImage();
    ASSERT_TRUE (frame.isValid());
    Exporter::writePng (frame, folder.getChildFile (name + "-frame.png"));
    auto exported = Exporter::createScreenshot (*view, view->getHeight(), *view);
    Exporter::writePng (exported, folder.getChildFile (name + "-export.png"));
    EXPECT_GT (CurvePixels::shareOfColumnsWithColour (exported, x0, x1, curveY, leftGraphColour, backgroundColour), 0.95);
    EXPECT_LT (CurvePixels::shareOfColumnsWithColour (exported, x0, x1, centreY + 20, leftGraphColour, backgroundColour), 0.05);
}

TEST_P (LinearAnalysisWindowTest, SwitchingTheRendererAtRunTimeKeepsTheCurve)
{
    const bool openGL = GetParam();
    engine = std::make_unique<ReferenceEngine> (KQ_URI_MONO_GAIN, -5.0);
    ASSERT_TRUE (engine->isValid()) << engine->error;
    ASSERT_TRUE (engine->startFor (*view, 1));

    // The first renderer draws before it is switched.
    const int framesBefore = view->openGLGraph->getNumRenderedFrames();
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->openGLGraph->getNumRenderedFrames() > framesBefore; }, 30000));

    view->setUseOpenGL (! openGL);
    EXPECT_EQ (view->openGLGraph->isUsingOpenGL(), ! openGL);

    // −5 dB: three quarters of the plot height below its top. Screenshots until the other
    // renderer shows the curve; the last one is judged.
    const auto origin = view->getScreenPosition();
    const auto area = view->graphArea;
    auto share = [&] (const juce::Image& shot)
    {
        return CurvePixels::shareOfColumnsWithColour (shot, origin.x + area.getX() + 10, origin.x + area.getRight() - 10,
                                                      origin.y + area.getY() + area.getHeight() * 3 / 4, leftGraphColour, backgroundColour);
    };

    juce::Image shot;
    TestPolling::pollUntilPumping ([&]
    {
        shot = screenshot (juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile ("linear-analysis-switched.png"));
        return shot.isValid() && share (shot) > 0.95;
    }, 30000, 100);

    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (share (shot), 0.95);
}

TEST_P (LinearAnalysisWindowTest, DrawsAFrameOnlyWhenWhatItShowsChanges)
{
    engine = std::make_unique<ReferenceEngine> (KQ_URI_MONO_GAIN, 6.0);
    ASSERT_TRUE (engine->isValid()) << engine->error;
    ASSERT_TRUE (engine->startFor (*view, 1));

    const juce::ScopedValueSetter<juce::Colour> keepSlotOnesColour (curveColour (0), curveColour (0));
    auto& graph = *view->openGLGraph;
    const auto origin = view->getScreenPosition();
    const auto area = view->graphArea;
    const int x0 = origin.x + area.getX() + 10, x1 = origin.x + area.getRight() - 10;
    const int sixDbRow = origin.y + area.getY() + area.getHeight() / 5;     // +6 dB on the ±10 dB axis
    const auto shotFile = juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile (
        juce::String ("linear-analysis-redraw-") + (GetParam() ? "opengl" : "software") + ".png");

    auto shareOnScreen = [&] (juce::Colour colour)
    {
        auto shot = screenshot (shotFile);
        return shot.isValid() ? CurvePixels::shareOfColumnsWithColour (shot, x0, x1, sixDbRow, colour, backgroundColour) : -1.0;
    };

    // The graph is at rest once twenty ticks of its pacer in a row drew nothing. A graph
    // that redraws at its frame rate regardless never gets there.
    auto waitForRest = [&graph]
    {
        int frames = graph.getNumRenderedFrames(), tickOfLastFrame = graph.getNumPacerTicks();

        return TestPolling::pollUntilPumping ([&]
        {
            if (graph.getNumRenderedFrames() != frames)
            {
                frames = graph.getNumRenderedFrames();
                tickOfLastFrame = graph.getNumPacerTicks();
            }

            return graph.getNumPacerTicks() - tickOfLastFrame >= 20;
        }, 60000, 5);
    };

    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return shareOnScreen (leftGraphColour) > 0.95; }, 30000, 100))
        << "slot 1's curve never reached the screen";

    // From now on the engine publishes nothing: only what the test changes may draw a frame.
    engine->engine->stopThread (20000);
    ASSERT_FALSE (engine->engine->isThreadRunning());

    struct Change { const char* what; std::function<void()> make; std::function<bool()> isOnScreen; };
    const juce::Colour storedColour (0xffffa500);

    const Change changes[] =
    {
        { "slot 1 hidden, as its mute button does",
          [&] { view->showFirstSlot = false; },
          [&] { return shareOnScreen (leftGraphColour) < 0.05; } },
        { "slot 1's curve stored",
          [&] { view->storeCurves ("Plugin1", engine->engine.get()); },
          [&] { return view->storedCurves.size() == 1; } },
        { "the stored curve's colour changed",
          [&] { view->storedGraphsModel->setRowColour (0, storedColour); },
          [&] { return shareOnScreen (storedColour) > 0.95; } },
        { "the stored curve deleted",
          [&] { view->storedGraphsModel->deleteRow (0); },
          [&] { return shareOnScreen (storedColour) < 0.05; } },
        { "slot 1 shown again",
          [&] { view->showFirstSlot = true; },
          [&] { return shareOnScreen (leftGraphColour) > 0.95; } },
        { "slot 1's colour changed, as the settings panel's selector does",
          [&] { curveColour (0) = storedColour; },
          [&] { return shareOnScreen (storedColour) > 0.95; } },
    };

    for (auto& change : changes)
    {
        ASSERT_TRUE (waitForRest()) << "the graph kept drawing with nothing changing, before: " << change.what;
        const int framesBefore = graph.getNumRenderedFrames();

        change.make();

        EXPECT_TRUE (TestPolling::pollUntilPumping ([&] { return graph.getNumRenderedFrames() > framesBefore && change.isOnScreen(); },
                                                    30000, 100))
            << "no frame showed it: " << change.what << " (see " << shotFile.getFullPathName() << ")";
    }

    EXPECT_TRUE (waitForRest()) << "the graph kept drawing after the last change";
}

INSTANTIATE_TEST_SUITE_P (Renderers, LinearAnalysisWindowTest, ::testing::Values (true, false), LinearAnalysisWindowTest::rendererName);
