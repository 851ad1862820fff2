// An engine whose last block held NaN or infinity: every analysis view shows the engine's own
// message in the graph, in that slot's colour, instead of its curves, stores none of them, and
// draws the other slot as before. On a real screen with the linear view (OpenGL and software)
// and in each of the six views' painting. The flag is set on a real, stopped engine over the
// gain reference, whose finite curve would otherwise be drawn where the test looks for it.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/CurvePixels.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/support/PollUntil.h"
#include "context/UiContext.h"
#include "analysis/AnalysisMode.h"
#include "render/OpenGLGraph.h"
#include "views/DynamicsComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/PerformanceComponent.h"

#include <functional>

namespace
{
    /** Marks the engine's last block as holding NaN or infinity, as the engine thread does; the
        engine is stopped first so that no finite block clears the mark again. */
    void markNonFinite (AudioThread& engine, int samples)
    {
        engine.stopThread (20000);
        ASSERT_FALSE (engine.isThreadRunning());
        engine.nonFiniteBlock = engine.blocksProcessed.load();
        engine.nonFiniteSamples = samples;
    }

    /** Pixels inside the box that are at least half way from the background to the colour. */
    int pixelsOf (const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour)
    {
        int found = 0;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                found += CurvePixels::coverage (image.getPixelAt (x, y), backgroundColour, colour) >= 0.5 ? 1 : 0;

        return found;
    }

    class NonFiniteLinearWindow : public ViewInWindowTest<LinearAnalysisComponent>
    {
    protected:
        NonFiniteLinearWindow() : ViewInWindowTest ("Klanquist non-finite output") {}
    };
}

TEST_P (NonFiniteLinearWindow, TheGraphShowsTheMessageInsteadOfTheCurveAndTheOtherSlotStays)
{
    // Slot 1 at +6 dB (a fifth of the plot below its top), slot 2 at −4 dB (seven tenths),
    // both clear of the grid lines at eighths of the plot.
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_MONO_GAIN, 6.0));
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_MONO_GAIN, -4.0));

    for (int slot = 1; slot <= 2; ++slot)
    {
        auto& e = *engines[(size_t) slot - 1];
        ASSERT_TRUE (e.isValid()) << e.error;
        ASSERT_TRUE (e.startFor (*view, slot));
    }

    const auto origin = view->getScreenPosition();
    const auto area = view->graphArea;
    const int x0 = origin.x + area.getX() + 10, x1 = origin.x + area.getRight() - 10;
    const int slotOneRow = origin.y + area.getY() + area.getHeight() / 5;
    const int slotTwoRow = origin.y + area.getY() + area.getHeight() * 7 / 10;
    const auto slotOne = OpenGLGraph::colourForCurve (0, 0, AnalysisMode::linear);
    const auto slotTwo = OpenGLGraph::colourForCurve (1, 0, AnalysisMode::linear);
    const auto file = ViewWindow::screenshotFile (juce::String ("non-finite-linear-") + (GetParam() ? "opengl" : "software") + ".png");

    auto share = [&] (const juce::Image& shot, int row, juce::Colour colour)
    {
        return CurvePixels::shareOfColumnsWithColour (shot, x0, x1, row, colour, backgroundColour);
    };

    auto shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& s)
    {
        return share (s, slotOneRow, slotOne) > 0.95 && share (s, slotTwoRow, slotTwo) > 0.95;
    }, 30000, 100);
    ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";
    ASSERT_GT (share (shot, slotOneRow, slotOne), 0.95) << "slot 1's curve never came";
    EXPECT_TRUE (view->getGraphMessages().empty());

    auto& engine = *engines[0]->engine;
    markNonFinite (engine, 7);
    const auto expected = engine.describeNonFiniteOutput();
    ASSERT_TRUE (expected.contains ("NaN or infinity")) << expected;

    const auto messages = view->getGraphMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].source, 0);
    EXPECT_EQ (messages[0].text, expected);

    // The message where it belongs, in slot 1's colour; slot 1's curve gone, slot 2's kept.
    auto messageArea = view->getGraphMessageArea (0, 1) + origin;
    shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& s)
    {
        return share (s, slotOneRow, slotOne) < 0.02 && pixelsOf (s, messageArea, slotOne) > 100
                && share (s, slotTwoRow, slotTwo) > 0.95;
    }, 30000, 100);

    ASSERT_TRUE (shot.isValid());
    ViewWindow::saveScreenshot (shot, file.getSiblingFile (file.getFileNameWithoutExtension() + "-message.png"));
    EXPECT_LT (share (shot, slotOneRow, slotOne), 0.02) << "slot 1's curve is still drawn";
    EXPECT_GT (pixelsOf (shot, messageArea, slotOne), 100) << "no message in slot 1's colour";
    EXPECT_GT (share (shot, slotTwoRow, slotTwo), 0.95) << "slot 2's curve went too";

    // Between the controls at the plot's top and the message, where the curve lay, slot 1's
    // colour is gone (a curve across the plot would leave some 900 pixels).
    const auto plot = area + origin;
    EXPECT_LT (pixelsOf (shot, plot.withTop (plot.getY() + 30).withBottom (messageArea.getY()), slotOne), 20);

    // Nothing of that engine is stored.
    view->storeCurves ("Plugin1", &engine);
    EXPECT_TRUE (view->storedCurves.empty());

    // A finite block again: the message goes, the curve comes back.
    engine.nonFiniteSamples = 0;
    shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& s)
    {
        return share (s, slotOneRow, slotOne) > 0.95 && pixelsOf (s, messageArea, slotOne) == 0;
    }, 30000, 100);
    EXPECT_GT (share (shot, slotOneRow, slotOne), 0.95);
    EXPECT_EQ (pixelsOf (shot, messageArea, slotOne), 0);
}

INSTANTIATE_TEST_SUITE_P (Renderers, NonFiniteLinearWindow, ::testing::Values (true, false), NonFiniteLinearWindow::rendererName);

//==============================================================================
TEST (NonFiniteOutputEveryTab, EachViewPaintsTheMessageAndComputesNoCurves)
{
    uiScale = 1.0f;
    ReferenceEngine reference (KQ_URI_MONO_GAIN, 0.0);
    ASSERT_TRUE (reference.isValid()) << reference.error;
    auto& engine = *reference.engine;
    engine.nonFiniteBlock = 3;
    engine.nonFiniteSamples = 16384;
    const auto expected = engine.describeNonFiniteOutput();

    struct Case { const char* name; std::function<std::unique_ptr<ParentTabComponent>()> make; };
    const Case cases[] = {
        { "linear", [] { return std::make_unique<LinearAnalysisComponent>(); } },
        { "harmonic", [] { return std::make_unique<HarmonicAnalysisComponent>(); } },
        { "Hammerstein", [] { return std::make_unique<HammersteinAnalysisComponent>(); } },
        { "oscilloscope", [] { return std::make_unique<OscilloscopeComponent>(); } },
        { "dynamics", [] { return std::make_unique<DynamicsComponent>(); } },
        { "performance", [] { return std::make_unique<PerformanceComponent>(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = c.make();
        view->setSize (1000, 700);
        view->setSecondSlotThread (reference.engine);

        int numCurves = -5;
        {
            const juce::ScopedLock sl (curveComputationLock);
            EXPECT_EQ (view->computeCurvesOf (1, numCurves), nullptr);
        }
        EXPECT_EQ (numCurves, 0);

        const auto messages = view->getGraphMessages();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].source, 1);
        EXPECT_EQ (messages[0].text, expected);

        // Painted in slot 2's colour of that view, where the view says it is.
        const auto colour = OpenGLGraph::colourForCurve (1, 0, view->getAnalysisMode());
        EXPECT_EQ (messages[0].colour, colour);
        const auto picture = view->createComponentSnapshot (view->getLocalBounds(), false);
        EXPECT_GT (pixelsOf (picture, view->getGraphMessageArea (0, 1), colour), 100);

        // Hidden with its slot, as its curves are.
        view->showSecondSlot = false;
        EXPECT_TRUE (view->getGraphMessages().empty());

        view->setSecondSlotThread (nullptr);
    }
}
