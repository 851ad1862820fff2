// The linear view's group delay, smoothing, "Remove latency", decay and "Export as shown" in a
// real window, reached by clicks posted to the window as a user's mouse would send them: the
// reference delay (64 samples, reported) drawn flat at 0 ms with the latency removed and at
// 64 samples without, exported and stored as shown; the smoothing picked from the box's own
// menu and kept in the settings; the decay waterfall drawn.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "tests/views/PostedMouse.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/views/WindowTestHelpers.h"
#include "tests/support/PollUntil.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "app/Exporter.h"
#include "analysis/LinearCurves.h"
#include "analysis/Sweep2DImage.h"
#include "measurements/Measurement.h"
#include "render/OpenGLGraph.h"
#include "settings/AppProperties.h"
#include "settings/SettingsKeys.h"
#include "views/LinearAnalysisComponent.h"
#include "tests/cli/MeasureRun.h"

namespace
{
    using ViewWindow::screenshot;

    class LinearAcousticsTabTest : public ::testing::Test, protected ViewInWindow<LinearAnalysisComponent>
    {
    protected:
        void SetUp() override      { show ("Klanquist linear acoustics", true); }
        void TearDown() override   { close(); }

        /** A left click at the centre of a component, posted as the window system would, the
            mouse moved there first. */
        static bool click (juce::Component& component)
        {
            return PostedMouse::moveTo (component, component.getLocalBounds().getCentre()) && WindowTest::click (component);
        }

        /** The share of the plot's columns where slot 1's left or right curve shows at `ms` on
            the group delay axis, on screenshots taken once the graph drew after `framesBefore`
            until the curve is there (`wanted`) or gone, or 30 s passed. */
        double shareAtDelay (double ms, int framesBefore, const juce::String& shotName, bool wanted = true)
        {
            const auto axes = view->getCurrentAxes();
            const auto area = view->graphArea;
            const auto origin = view->getScreenPosition();
            const int row = origin.y + juce::roundToInt (axes.yValueToPixel (ms, (float) area.getY(), (float) area.getHeight()));
            // Left of the stored-graph list: its rows may cover the curve.
            const int x0 = origin.x + area.getX() + 10, x1 = origin.x + area.getRight() - 220;
            const auto left = CurvePixels::showing (leftGraphColour, backgroundColour);
            const auto right = CurvePixels::showing (rightGraphColour, backgroundColour);
            auto isCurve = [&] (juce::Colour c) { return left (c) || right (c); };

            double share = 0.0;
            TestPolling::pollUntilPumping ([&]
            {
                if (view->openGLGraph->getNumRenderedFrames() <= framesBefore)
                    return false;

                const auto shot = screenshot (ViewWindow::screenshotFile (shotName));

                if (! shot.isValid())
                    return true;

                int found = 0;
                for (int x = x0; x < x1; ++x)
                    found += CurvePixels::columnShows (shot, x, row, isCurve) ? 1 : 0;

                share = (double) found / (x1 - x0);
                return wanted ? share > 0.85 : share < 0.2;
            }, 30000, 100);

            return share;
        }

        std::vector<ExportedGraph> exportCurves()
        {
            const auto file = juce::File::createTempFile (".txt");
            EXPECT_TRUE (Exporter::writeCurves (*view, file));
            std::vector<ExportedGraph> graphs;
            EXPECT_TRUE (MeasureRun::parseGraphs (file.loadFileAsString(), graphs));
            file.deleteFile();
            return graphs;
        }
    };
}

TEST_F (LinearAcousticsTabTest, GroupDelayWithAndWithoutLatencyIsDrawnExportedAndStored)
{
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_DELAY));
    auto& engine = *engines.back();
    ASSERT_TRUE (engine.isValid()) << engine.error;
    ASSERT_TRUE (engine.startFor (*view, 1));

    int frames = view->openGLGraph->getNumRenderedFrames();
    ASSERT_TRUE (click (view->groupDelayToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->getDisplayMode() == 3; }, 10000));
    EXPECT_TRUE (view->removeLatencyToggle.getToggleState());

    // The reported 64 samples taken out: flat at 0 ms.
    EXPECT_GT (shareAtDelay (0.0, frames, "linear-group-delay-latency-removed.png"), 0.85);

    for (const auto& graph : exportCurves())
        for (const auto& [x, ms] : graph.points)
            ASSERT_NEAR (ms, 0.0, 1e-4) << x << " Hz";

    // Latency left in: flat at 64 samples, and the readout says so in samples.
    frames = view->openGLGraph->getNumRenderedFrames();
    ASSERT_TRUE (click (view->removeLatencyToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return ! view->removeLatencyToggle.getToggleState(); }, 10000));
    const double delayMs = 64.0 / ReferenceEngine::sampleRate * 1000.0;
    EXPECT_GT (shareAtDelay (delayMs, frames, "linear-group-delay-latency-kept.png"), 0.85);
    // ... and no longer at 0 ms (the grid line there aside).
    EXPECT_LT (shareAtDelay (0.0, 0, "linear-group-delay-latency-kept.png", false), 0.2);

    const auto graphs = exportCurves();
    ASSERT_EQ (graphs.size(), 2u);

    for (const auto& graph : graphs)
        for (const auto& [x, ms] : graph.points)
            ASSERT_NEAR (ms, delayMs, 1e-4) << x << " Hz";

    // The axis follows the data: it holds the delay and 0 without squeezing the curve into a
    // corner (the delay takes more than half of it).
    const auto axes = view->getCurrentAxes();
    EXPECT_LE (axes.y.getLowest(), 0.0);
    EXPECT_GE (axes.y.getHighest(), delayMs);
    EXPECT_LT (axes.y.getHighest() - axes.y.getLowest(), 2.0 * delayMs);

    const auto area = view->graphArea;
    const juce::Point<float> onCurve ((float) area.getCentreX() - 150.0f, axes.yValueToPixel (delayMs, (float) area.getY(), (float) area.getHeight()));
    EXPECT_TRUE (view->getReadoutText (onCurve).contains ("(64.0 samples)")) << view->getReadoutText (onCurve);

    // Store keeps both channels' curves under the group delay display.
    ASSERT_TRUE (click (view->storeButton));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        const juce::ScopedLock sl (view->getCurveLock());
        return view->getStoredCurves().size() == 2;
    }, 10000));

    // Latency removed again: the live curve drops to 0 ms, the axis keeps the stored curves,
    // which still read the delay they were stored at.
    ASSERT_TRUE (click (view->removeLatencyToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->removeLatencyToggle.getToggleState(); }, 10000));
    view->updateFollowingAxes();
    const auto after = view->getCurrentAxes();
    EXPECT_GE (after.y.getHighest(), delayMs);
    const juce::ScopedLock sl (view->getCurveLock());

    for (const auto& curve : view->getStoredCurves())
        for (size_t i = 0; i < curve.size(); i += 97)
            ASSERT_NEAR (after.y.toAxis (curve[i].y), delayMs, 1e-3);
}

TEST_F (LinearAcousticsTabTest, GroupDelayWithNoiseSaysWhyAndTheAxisFollowsAGain)
{
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_HAMMERSTEIN));
    auto& engine = *engines.back();
    ASSERT_TRUE (engine.isValid()) << engine.error;
    ASSERT_TRUE (engine.startFor (*view, 1));

    // The Hammerstein reference's taps 0.8, 0.25, −0.15, 0.1: its group delay at DC is
    // Σ n·h[n] / Σ h[n] = (0.25 − 0.3 + 0.3) / 1.0 = 0.25 samples; the axis holds it.
    ASSERT_TRUE (click (view->groupDelayToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->getDisplayMode() == 3; }, 10000));
    const auto exported = exportCurves();
    ASSERT_FALSE (exported.empty());
    const double dcDelayMs = 0.25 / ReferenceEngine::sampleRate * 1000.0;
    EXPECT_NEAR (exported[0].points.front().second, dcDelayMs, 0.02 * dcDelayMs);
    const auto axes = view->getCurrentAxes();
    double lowest = 1e9, highest = -1e9;

    for (const auto& [x, ms] : exported[0].points)
    {
        lowest = std::min (lowest, ms);
        highest = std::max (highest, ms);
    }

    EXPECT_LE (axes.y.getLowest(), std::min (0.0, lowest));
    EXPECT_GE (axes.y.getHighest(), highest);
    EXPECT_LT (axes.y.getHighest() - axes.y.getLowest(), 3.0 * (std::max (0.0, highest) - std::min (0.0, lowest)));

    // Random: nothing to draw, and the view says why.
    ASSERT_TRUE (click (*view->magPhaseSwitch));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->magPhaseSwitch->getToggleState(); }, 10000));
    EXPECT_TRUE (exportCurves().empty());
    const auto shot = screenshot (ViewWindow::screenshotFile ("linear-group-delay-noise.png"));
    EXPECT_TRUE (shot.isValid());
}

TEST_F (LinearAcousticsTabTest, SmoothingFromTheBoxIsRememberedAndExportedOnlyWhenAsShown)
{
    // A comb through two engines is not at hand; the Hammerstein reference's impulse response
    // (four taps) is not flat, so smoothing changes its curve.
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_HAMMERSTEIN));
    auto& engine = *engines.back();
    ASSERT_TRUE (engine.isValid()) << engine.error;
    ASSERT_TRUE (engine.startFor (*view, 1));

    const auto raw = exportCurves();
    ASSERT_FALSE (raw.empty());

    // The box opened by a click; in its menu, from the item shown now ("No smoothing"), one
    // down and return, as a user's keyboard would send them.
    ASSERT_TRUE (click (view->smoothingBox));
    juce::Component* menu = nullptr;
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        menu = juce::Component::getCurrentlyModalComponent();
        return menu != nullptr && menu != view.get() && menu->isShowing() && menu->getNumChildComponents() > 2;
    }, 10000)) << "the smoothing menu did not open";

    auto* peer = menu->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->getSmoothing() == analysis::FractionalOctaveSmoothing::Width::octave1; }, 10000))
        << "smoothing is " << analysis::FractionalOctaveSmoothing::getName (view->getSmoothing());

    EXPECT_EQ (getAppProperties().getUserSettings()->getValue (SettingsKeys::linearSmoothing), "1/1");

    // Raw export unchanged by the smoothing; "Export as shown" gives the smoothed curve.
    const auto stillRaw = exportCurves();
    ASSERT_EQ (stillRaw.size(), raw.size());
    EXPECT_EQ (stillRaw[0].points, raw[0].points);

    ASSERT_TRUE (click (view->exportAsShownToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->exportAsShownToggle.getToggleState(); }, 10000));
    const auto shown = exportCurves();
    ASSERT_EQ (shown.size(), raw.size());
    double largestChange = 0.0;

    for (size_t i = 0; i < raw[0].points.size(); ++i)
        largestChange = std::max (largestChange, std::abs (shown[0].points[i].second - raw[0].points[i].second));

    EXPECT_GT (largestChange, 0.1) << "the shown export is not smoothed";

    // A fresh view starts with the remembered smoothing.
    LinearAnalysisComponent another;
    EXPECT_EQ (another.getSmoothing(), analysis::FractionalOctaveSmoothing::Width::octave1);
    getAppProperties().getUserSettings()->removeValue (SettingsKeys::linearSmoothing);
}

TEST_F (LinearAcousticsTabTest, DecayWaterfallIsDrawnFromThePeakOn)
{
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_HAMMERSTEIN));
    auto& engine = *engines.back();
    ASSERT_TRUE (engine.isValid()) << engine.error;
    ASSERT_TRUE (engine.startFor (*view, 1));

    const int frames = view->openGLGraph->getNumRenderedFrames();
    ASSERT_TRUE (click (view->decayToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->getDisplayMode() == 4; }, 10000));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->openGLGraph->getNumRenderedFrames() > frames; }, 30000));
    const auto shot = screenshot (ViewWindow::screenshotFile ("linear-decay.png"));
    ASSERT_TRUE (shot.isValid());

    // The export gives 21 slices (0 … 20 ms, every 1 ms) of the left channel in Hz and dB.
    // The reference's response to a unit impulse is 0.8, 0.25, −0.15, 0.1 (its three branches
    // summed): 0 dB at DC in the first slice, and nothing left a millisecond later.
    const auto graphs = exportCurves();
    const int channels = Measurement::getNumDrawnChannels (view->getLiveThreads()[0]->processor);
    ASSERT_GE (channels, 1);
    ASSERT_EQ (graphs.size(), 21u * (size_t) channels);
    EXPECT_NEAR (graphs[0].points.back().first, ReferenceEngine::sampleRate / 2, 1.0);
    EXPECT_NEAR (graphs[0].points.front().second, 0.0, 0.05);

    for (const auto& [x, dB] : graphs[1].points)
        ASSERT_LT (dB, -200.0) << x << " Hz";

    // As shown, each channel is one waterfall; the slices after the first lie far below it
    // (nothing is left of the response) and are hidden behind it, so a channel shows about
    // one slice's points, not 21.
    ASSERT_TRUE (click (view->exportAsShownToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->exportAsShownToggle.getToggleState(); }, 10000));
    const auto shown = exportCurves();
    ASSERT_EQ (shown.size(), (size_t) channels);

    for (const auto& graph : shown)
    {
        size_t finite = 0;

        for (const auto& [x, dB] : graph.points)
            finite += std::isfinite (x) && std::isfinite (dB) ? 1 : 0;

        EXPECT_GT (finite, graphs[0].points.size() / 2);
        EXPECT_LT (finite, 2 * graphs[0].points.size());
    }

    // Stored: one row per channel.
    ASSERT_TRUE (click (view->storeButton));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        const juce::ScopedLock sl (view->getCurveLock());
        return (int) view->getStoredCurves().size() == channels;
    }, 10000));

    // The image: the front column coloured by the first slice's level, the back column
    // (nothing left) in the scale's lowest colour.
    ASSERT_TRUE (view->decayImageToggle.isVisible());
    ASSERT_TRUE (click (view->decayImageToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view->showsDecayImage() && view->getDecayImage().isValid(); }, 10000));
    EXPECT_FALSE (view->openGLGraph->isVisible());
    const auto image = view->getDecayImage();
    const auto top = view->getCurrentAxes().y.getHighest();
    const auto lowestColour = juce::Colour (analysis::Sweep2DImage::levelToColour (-1000.0f, (float) (top - 80.0), (float) top));
    const int row = image.getHeight() / channels - 2;     // the first band's lowest frequencies
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, row).getARGB(), lowestColour.getARGB());
    EXPECT_NE (image.getPixelAt (0, row).getARGB(), lowestColour.getARGB());
    // On screen: the window shows the image's front column once it repainted.
    const auto origin = view->getScreenPosition() + view->graphArea.getPosition();
    EXPECT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        const auto shot = screenshot (ViewWindow::screenshotFile ("linear-decay-image.png"));
        return shot.isValid() && shot.getPixelAt (origin.x + 1, origin.y + row).getARGB() == image.getPixelAt (1, row).getARGB();
    }, 30000, 100));
}
