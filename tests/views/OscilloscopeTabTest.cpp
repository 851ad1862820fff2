// The oscilloscope tab with live engines on the reference plug-ins: its time and transfer
// curves against the closed forms of what the plug-ins compute, the transfer curves in
// mid/side and of a mono plug-in, the per-block reuse of the sorted curve, the frequency
// control, its text export against the measurer's, and the curves on a real screen.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"
#include "tests/views/CurvePixels.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewEngines.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/cli/MeasureRun.h"
#include "app/Exporter.h"
#include "context/UiContext.h"
#include "engine/EngineFactory.h"
#include "render/OpenGLGraph.h"
#include "settings/AppProperties.h"
#include "views/OscilloscopeComponent.h"

#include <cmath>
#include <functional>

namespace
{
    // Full turn in radians, used for the reference sines sin(2π·p·i/N), which fit exactly p whole
    // cycles into an N-sample block.
    constexpr double twoPi = 6.283185307179586476925286766559;

    using ViewEngines::waitForBlocks;

    /** Waits (message loop running) until the offset shows the plug-in's reported latency, which
        an LV2 plug-in reports once it has run. */
    bool waitForOffset (OscilloscopeComponent& view, int latency)
    {
        // The slider value is truncated to int before the comparison, and the message loop keeps
        // pumping while it polls, so the view's own updates can move the slider; false means the
        // latency never appeared within the limit.
        return TestPolling::pollUntilPumping ([&] { return (int) view.offsetSlider.getValue() == latency; }, 30000, 5);
    }

    /** The view's curves of one engine, converted to axis units as the export does. */
    std::vector<analysis::Curve> curvesInAxisUnits (ParentTabComponent& view, AudioThread& engine)
    {
        std::vector<analysis::Curve> result;
        // `curves` is a reference into the view's own storage, so the lock stays held until
        // return: `calculateCurves` runs and its result is read under the same lock.
        const juce::ScopedLock sl (curveComputationLock);
        int numCurves = 0;
        auto& curves = view.calculateCurves (numCurves, &engine);

        // Both bounds are needed because the container can hold more entries than `numCurves`
        // reports; only entries that exist and count are converted.
        for (int c = 0; c < numCurves && c < (int) curves.size(); ++c)
        {
            analysis::Curve converted;

            // Each point is taken by value, so `toAxisValues` rewrites the copy and the view's
            // stored curve is left untouched.
            for (auto p : curves[(size_t) c])
            {
                view.toAxisValues (p.x, p.y);
                converted.push_back ({ p.x, p.y });
            }

            result.push_back (std::move (converted));
        }

        return result;
    }

    // Each test gets a fresh 1000 × 700 oscilloscope view, and `start` puts every engine in slot 1
    // of it.
    class OscilloscopeTab : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            view = std::make_unique<OscilloscopeComponent>();
            view->setSize (1000, 700);
        }

        void TearDown() override
        {
            // The view is released first, so it is gone before the engines that `startFor` handed
            // to it are destroyed.
            view.reset();
            engines.clear();
        }

        ReferenceEngine& start (const juce::String& uri, double gainDb = 0.0, float rate = ReferenceEngine::sampleRate,
                                int blockSize = ReferenceEngine::blockSize)
        {
            // The engines are held through unique_ptr, so the returned reference stays valid when
            // later pushes grow the vector.
            engines.push_back (std::make_unique<ReferenceEngine> (uri, gainDb, rate, blockSize));
            auto& e = *engines.back();
            EXPECT_TRUE (e.isValid()) << e.error;
            EXPECT_TRUE (e.startFor (*view, 1));
            return e;
        }

        void showWaveshape()
        {
            // The synchronous notification makes the switch's listener run before the asserts.
            // Display mode 1 is the one that shows the offset slider.
            view->modeSwitch->setToggleState (true, juce::sendNotificationSync);
            ASSERT_EQ (view->getDisplayMode(), 1);
            ASSERT_TRUE (view->offsetSlider.isVisible());
        }

        std::unique_ptr<OscilloscopeComponent> view;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
    };
}

TEST_F (OscilloscopeTab, TimeCurveIsTheInputSineTimesTheGain)
{
    for (double gainDb : { 6.0, -20.0 })
    {
        SCOPED_TRACE (gainDb);
        // Calling TearDown and then SetUp gives each gain a new view and drops the previous case's
        // engine.
        TearDown();
        SetUp();

        auto& e = start (KQ_URI_GAIN, gainDb);
        ASSERT_TRUE (waitForBlocks (*e.engine, 3));

        // dB to linear: +6 dB gives about 1.995 and −20 dB gives 0.1.
        const double gain = std::pow (10.0, gainDb / 20.0);
        const int periods = e.engine->getSinePeriods();
        const int n = e.engineBlockSize;
        const auto curves = curvesInAxisUnits (*view, *e.engine);
        // The stereo gain plug-in gives two curves, one per output channel.
        ASSERT_EQ (curves.size(), 2u);

        for (const auto& curve : curves)
        {
            ASSERT_EQ ((int) curve.size(), n);

            for (int i = 0; i < n; ++i)
            {
                // x is the sample's time in milliseconds. For example, i = 441 at 44100 Hz gives
                // 10 ms.
                ASSERT_NEAR (curve[(size_t) i].x, i / (double) e.engineRate * 1000.0, 1.0e-3) << "point " << i;
                // The tolerance scales with the gain, so the −20 dB case is held to the same
                // relative accuracy as the +6 dB case.
                ASSERT_NEAR (curve[(size_t) i].y, gain * std::sin (twoPi * periods * i / n), 1.0e-5 * gain + 1.0e-6) << "point " << i;
            }
        }
    }
}

TEST_F (OscilloscopeTab, TransferCurveOfTanhLiesOnTanhOfDriveTimesInputWithinAPixel)
{
    auto& e = start (KQ_URI_TANH);
    showWaveshape();
    ASSERT_TRUE (waitForBlocks (*e.engine, 3));

    // The y axis spans two units (−1 to 1) over the graph's height. At 600 pixels high, one pixel
    // is 1/300.
    const double pixel = 2.0 / view->graphArea.getHeight();
    const auto curves = curvesInAxisUnits (*view, *e.engine);
    ASSERT_EQ (curves.size(), 2u);

    for (const auto& curve : curves)
    {
        ASSERT_EQ ((int) curve.size(), e.engineBlockSize);
        // The transfer curve is sorted by input, so its ends must reach the sine's full-scale
        // extremes.
        EXPECT_LT (curve.front().x, -0.99f);
        EXPECT_GT (curve.back().x, 0.99f);

        for (size_t i = 0; i < curve.size(); ++i)
        {
            ASSERT_NEAR (curve[i].y, std::tanh (KQ_DRIVE_DEFAULT * curve[i].x), pixel) << "point " << i;

            // Non-decreasing x across consecutive points is what shows the curve really was
            // sorted.
            if (i > 0)
                ASSERT_LE (curve[i - 1].x, curve[i].x) << "point " << i;
        }
    }
}

TEST_F (OscilloscopeTab, EveryTransferCurveSpansTheInputItWasFedInMidSideAndForAMonoPlugin)
{
    // Mid/side feeds the sine to input 0 alone: mid = L + R and side = L − R are both g·x.
    // A mono plug-in has one output; in mid/side there is nothing to sum, so it reads zero.
    struct Case { const char* uri; bool midSide; double gainDb; size_t curves; double slope; };
    // Each row holds the URI, mid/side, gain in dB, expected curve count and expected slope. +6 dB
    // gives a slope of 10^(6/20) ≈ 1.995; the mono plug-in in mid/side expects slope 0.
    const Case cases[] = { { KQ_URI_GAIN,      true,  0.0, 2, 1.0 },
                           { KQ_URI_GAIN,      true,  6.0, 2, std::pow (10.0, 6.0 / 20.0) },
                           { KQ_URI_MONO_GAIN, false, 6.0, 1, std::pow (10.0, 6.0 / 20.0) },
                           { KQ_URI_MONO_GAIN, true,  6.0, 1, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.uri) + (c.midSide ? " mid/side" : " left/right") + " " + juce::String (c.gainDb) + " dB");
        TearDown();
        SetUp();

        auto& e = start (c.uri, c.gainDb);
        // Mid/side is set before waiting for blocks, so the blocks that are checked were made in
        // that mode.
        EngineFactory::setMidSide (*e.engine, c.midSide);
        showWaveshape();
        ASSERT_TRUE (waitForBlocks (*e.engine, 3));

        const auto curves = curvesInAxisUnits (*view, *e.engine);
        ASSERT_EQ (curves.size(), c.curves);

        for (size_t k = 0; k < curves.size(); ++k)
        {
            const auto& curve = curves[k];
            ASSERT_EQ ((int) curve.size(), e.engineBlockSize) << "curve " << k;
            EXPECT_LT (curve.front().x, -0.99f) << "curve " << k << " collapsed onto a silent input";
            EXPECT_GT (curve.back().x, 0.99f) << "curve " << k << " collapsed onto a silent input";

            for (size_t i = 0; i < curve.size(); ++i)
                ASSERT_NEAR (curve[i].y, c.slope * curve[i].x, 1.0e-5 * (1.0 + c.slope)) << "curve " << k << " point " << i;
        }
    }
}

TEST_F (OscilloscopeTab, OffsetStartsAtTheReportedLatencyAndStraightensTheDelayedTransferCurve)
{
    auto& e = start (KQ_URI_DELAY);
    // The offset is read before the display mode changes; it only shows the latency once the
    // plug-in has run and reported it.
    EXPECT_TRUE (waitForOffset (*view, KQ_DELAY_SAMPLES));
    EXPECT_EQ (view->offsetSlider.getMaximum(), (double) e.engineBlockSize);
    showWaveshape();
    ASSERT_TRUE (waitForBlocks (*e.engine, 3));

    // With the offset equal to the delay, each output sample is paired with the input that
    // produced it, so y = x.
    for (const auto& curve : curvesInAxisUnits (*view, *e.engine))
        for (size_t i = 0; i < curve.size(); ++i)
            ASSERT_NEAR (curve[i].y, curve[i].x, 1.0e-5) << "point " << i;

    // Without the offset the same delay opens the line into an ellipse 2·sin(π·64·p/N) wide.
    view->offsetSlider.setValue (0.0, juce::sendNotificationSync);
    // This holds the largest vertical gap |y − x| over every point of every curve.
    double widest = 0.0;

    for (const auto& curve : curvesInAxisUnits (*view, *e.engine))
        for (auto p : curve)
            widest = std::max (widest, (double) std::abs (p.y - p.x));

    const double periods = e.engine->getSinePeriods();
    // A delay of d samples lags the sine by φ = 2π·p·d/N. The gap sin θ − sin(θ − φ) peaks at
    // 2|sin(φ/2)|, which is the bound computed here.
    EXPECT_NEAR (widest, 2.0 * std::abs (std::sin (0.5 * twoPi * KQ_DELAY_SAMPLES * periods / e.engineBlockSize)), 0.01);
}

TEST_F (OscilloscopeTab, TheSortedCurveIsReusedUntilTheEngineFinishesAnotherBlock)
{
    auto& e = start (KQ_URI_TANH);
    showWaveshape();
    ASSERT_TRUE (waitForBlocks (*e.engine, 3));

    // A stopped engine publishes no block: every frame after the first reuses the first.
    e.engine->stopThread (5000);
    const auto first = curvesInAxisUnits (*view, *e.engine);
    const auto reusedBefore = view->getNumReusedComputations();
    const auto again = curvesInAxisUnits (*view, *e.engine);
    EXPECT_EQ (view->getNumReusedComputations(), reusedBefore + 1);
    ASSERT_EQ (again.size(), first.size());

    for (size_t k = 0; k < first.size(); ++k)
        for (size_t i = 0; i < first[k].size(); ++i)
            ASSERT_TRUE (first[k][i].x == again[k][i].x && first[k][i].y == again[k][i].y);

    // Another offset is another curve, computed afresh.
    view->offsetSlider.setValue (100.0, juce::sendNotificationSync);
    const auto shifted = curvesInAxisUnits (*view, *e.engine);
    // The counter staying at its old value shows the new offset caused a fresh computation rather
    // than a reuse.
    EXPECT_EQ (view->getNumReusedComputations(), reusedBefore + 1);
    ASSERT_FALSE (shifted.empty());
    // A 100-sample shift moves the first sorted point's output by more than 0.01, so the curve
    // really changed.
    EXPECT_GT (std::abs (shifted[0][0].y - first[0][0].y), 0.01f);

    // So is a new block.
    e.engine->startThread();
    ASSERT_TRUE (waitForBlocks (*e.engine, 2));
    curvesInAxisUnits (*view, *e.engine);
    EXPECT_EQ (view->getNumReusedComputations(), reusedBefore + 1);
}

TEST_F (OscilloscopeTab, FrequencySliderPlaysWholePeriodsAboveItsMinimumAndBelowNyquist)
{
    struct Case { float rate; double entered; int periods; };
    // The period counts assume a 16384-sample block. 8 periods at 44100 Hz play 21.53 Hz. At 22050
    // Hz, Nyquist is 11025 Hz and 8191 periods play about 11023.7 Hz. At 11025 Hz, 8191 periods
    // play about 5511.8 Hz, just under 5512.5 Hz.
    const Case cases[] = { { 44100.0f, 1000.0, 371 },    // trunc (1000 · 16384 / 44100)
                           { 44100.0f, 20.0, 8 },         // 7 periods would play 18.84 Hz, below the slider
                           { 22050.0f, 20000.0, 8191 },   // above Nyquist: the highest bin below it
                           { 11025.0f, 9000.0, 8191 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.entered) + " Hz at " + juce::String (c.rate) + " Hz");
        TearDown();
        SetUp();

        double reported = -1.0;
        // Starting from −1 makes the final check fail if the callback never fires, since every
        // case expects at least 20 Hz.
        view->onTestFrequencyChosen = [&reported] (double hz) { reported = hz; };
        auto& e = start (KQ_URI_GAIN, 0.0, c.rate);

        // As the tab shows it: the slider at what the engine plays; then the entry.
        view->updateControlsFromThread();
        view->frequencySlider.setValue (c.entered, juce::sendNotificationSync);

        // This is the frequency that a whole number of periods per block actually plays at this
        // rate.
        const double played = c.periods * (double) c.rate / e.engineBlockSize;
        EXPECT_EQ (e.engine->numOfSinePeriods.load(), c.periods);
        // The chosen period count is also kept in the user settings under this key.
        EXPECT_EQ (getAppProperties().getUserSettings()->getIntValue ("numofsineperiods"), c.periods);
        // The slider shows the played frequency, clamped to its 20 Hz to 20 kHz range.
        EXPECT_NEAR (view->frequencySlider.getValue(), std::max (20.0, std::min (played, 20000.0)), 1.0e-9);
        EXPECT_GE (played, 20.0);
        EXPECT_LT (played, c.rate / 2.0);
        EXPECT_GE (reported, std::min (c.entered, played));

        // The tone really is there: the output holds p periods.
        ASSERT_TRUE (waitForBlocks (*e.engine, 3));
        // `resultLock` is held while `outputLeft` is read.
        const juce::ScopedLock sl (e.engine->resultLock);
        double correlation = 0.0;

        // Over whole periods, Σ sin² equals N/2. So a unit-amplitude tone at 0 dB makes 2·Σ/N
        // equal to 1, and a tone with any other period count leaves the sum near 0.
        for (int i = 0; i < e.engineBlockSize; ++i)
            correlation += e.engine->outputLeft[i] * std::sin (twoPi * c.periods * i / e.engineBlockSize);

        EXPECT_NEAR (2.0 * correlation / e.engineBlockSize, 1.0, 1.0e-4);
    }
}

TEST_F (OscilloscopeTab, TextExportEqualsTheMeasurersCurveFile)
{
    struct Case { const char* uri; const char* analysis; bool waveshape; };
    const Case cases[] = { { KQ_URI_GAIN, "scope", false }, { KQ_URI_TANH, "waveshape", true }, { KQ_URI_DELAY, "waveshape", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.uri) + " " + c.analysis);
        TearDown();
        SetUp();

        // The measurer runs as its own process at 0 dB and 1000 Hz. Its curve file is what the
        // tab's export must reproduce.
        const auto run = MeasureRun::run ({ "--plugin", c.uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                            "--analysis", c.analysis, "--level-db", "0", "--frequency", "1000" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        auto& e = start (c.uri);
        view->updateControlsFromThread();
        // The tab gets the same 1000 Hz the measurer was given.
        view->frequencySlider.setValue (1000.0, juce::sendNotificationSync);

        if (c.waveshape)
            showWaveshape();

        // The export is taken only after the offset has reached the plug-in's latency, so the
        // delay plug-in's export is offset as the measurer's is.
        ASSERT_TRUE (waitForOffset (*view, e.plugin->getLatencySamples()));

        ASSERT_TRUE (waitForBlocks (*e.engine, 4));

        std::vector<ExportedGraph> exported;
        // The tab's text export is read by the same parser that read the measurer's graphs.
        ASSERT_TRUE (MeasureRun::parseGraphs (Exporter::formatCurves (*view), exported));
        ASSERT_EQ (exported.size(), run.graphs.size());
        ASSERT_EQ (exported.size(), 2u);

        for (size_t g = 0; g < exported.size(); ++g)
        {
            EXPECT_EQ (exported[g].header, run.graphs[g].header);
            ASSERT_EQ (exported[g].points.size(), run.graphs[g].points.size());

            for (size_t i = 0; i < exported[g].points.size(); ++i)
            {
                // x may differ by up to 1e-4 and y by up to 1e-5.
                ASSERT_NEAR (exported[g].points[i].first, run.graphs[g].points[i].first, 1.0e-4) << "point " << i;
                ASSERT_NEAR (exported[g].points[i].second, run.graphs[g].points[i].second, 1.0e-5) << "point " << i;
            }
        }
    }
}

//==============================================================================
namespace
{
    // Each test is parameterised on a bool: true runs the window with OpenGL, false with software
    // rendering.
    class OscilloscopeWindow : public ViewInWindowTest<OscilloscopeComponent>
    {
    protected:
        OscilloscopeWindow() : ViewInWindowTest ("Klanquist oscilloscope") {}
    };

    /** Of the columns across the plot, the share where the colour covers a pixel within three
        rows of y(x); and the share where it covers one within three rows of wrongY(x). */
    std::pair<double, double> coverageAlong (const juce::Image& shot, juce::Point<int> origin, juce::Rectangle<int> area,
                                             const std::function<bool (juce::Colour)>& isCurve,
                                             double (*y) (double), double (*wrongY) (double))
    {
        int onCurve = 0, offCurve = 0, columns = 0, offColumns = 0;

        // Every third column is sampled, skipping 10 pixels at each edge of the plot.
        for (int px = area.getX() + 10; px < area.getRight() - 10; px += 3)
        {
            // The column is mapped to −1 … 1 across the plot. For example, on a plot 900 pixels
            // wide, the column 450 pixels in gives x = 0.
            const double x = 2.0 * (px - area.getX()) / area.getWidth() - 1.0;
            // +1 maps to the top of the plot, −1 to the bottom, and 0 to the middle row.
            auto rowOf = [&] (double value) { return area.getY() + (int) std::lround ((1.0 - value) * 0.5 * area.getHeight()); };
            auto covered = [&] (int row) { return CurvePixels::columnShows (shot, origin.x + px, origin.y + row, isCurve); };

            ++columns;
            onCurve += covered (rowOf (y (x))) ? 1 : 0;

            // Only columns where the wrong curve lies more than 12 rows from the right one are
            // counted, so crossings such as x = 0, where x/2 and x meet, are not held against the
            // curve.
            if (std::abs (rowOf (y (x)) - rowOf (wrongY (x))) > 12)
            {
                ++offColumns;
                offCurve += covered (rowOf (wrongY (x))) ? 1 : 0;
            }
        }

        // Without any qualifying column a share is 0, not a division by zero.
        return { columns > 0 ? (double) onCurve / columns : 0.0, offColumns > 0 ? (double) offCurve / offColumns : 0.0 };
    }

    /** A pixel at least 40 % of the way from the background to the colour. */
    std::function<bool (juce::Colour)> showing (juce::Colour colour)   { return CurvePixels::showing (colour, backgroundColour); }

    /** Slot 2's two channels coincide and OpenGL blends their smoothed lines into a mixture of
        its two colours: a pixel well off the background that is neither grid nor slot 1. */
    bool showingSlotTwo (juce::Colour pixel)
    {
        // Colour distances over 60 from the background and over 40 from the grid count as drawn,
        // and slot 1's colour is excluded. The red or blue test then keeps only slot 2's blended
        // hue.
        const bool offBackground = ! CurvePixels::similar (pixel, backgroundColour, 60);
        return offBackground && ! CurvePixels::similar (pixel, gridColour, 40) && ! CurvePixels::similar (pixel, leftGraphColour, 60)
                && (pixel.getRed() > 120 || pixel.getBlue() > 180);
    }
}

TEST_P (OscilloscopeWindow, TransferCurvesOfBothSlotsAreOnTheScreen)
{
    const bool openGL = GetParam();

    // Slot 1: a mono gain of −6 dB draws the line y = x/2; slot 2: tanh (2x).
    for (auto [uri, gain, slot] : { std::tuple<const char*, double, int> { KQ_URI_MONO_GAIN, -6.0206, 1 },
                                    std::tuple<const char*, double, int> { KQ_URI_TANH, 0.0, 2 } })
    {
        // −6.0206 dB is 20·log10(0.5), a gain of exactly one half.
        engines.push_back (std::make_unique<ReferenceEngine> (uri, gain));
        ASSERT_TRUE (engines.back()->isValid()) << engines.back()->error;
        ASSERT_TRUE (engines.back()->startFor (*view, slot));
    }

    view->modeSwitch->setToggleState (true, juce::sendNotificationSync);
    // Only slot 1's engine is waited on. Slot 2's drawing is left to the polling screenshot below.
    ASSERT_TRUE (waitForBlocks (*engines[0]->engine, 3));

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto name = juce::String ("oscilloscope-") + (openGL ? "opengl" : "software");
    const auto area = view->graphArea;

    auto half = [] (double x) { return 0.5 * x; };
    auto diagonal = [] (double x) { return x; };
    auto driven = [] (double x) { return std::tanh (KQ_DRIVE_DEFAULT * x); };

    // Drawing follows the engine on its own schedule: look until the curve is there.
    std::pair<double, double> slot1, slot2;
    const auto shot = ViewWindow::screenshotUntil (folder.getChildFile (name + ".png"), [&] (const juce::Image& image)
    {
        // The window's screen position is read on each attempt rather than once before polling.
        const auto origin = view->getScreenPosition();
        slot1 = coverageAlong (image, origin, area, showing (leftGraphColour), half, diagonal);
        // Slot 2's wrong curve is slot 1's line, y = x/2. This only works because `showingSlotTwo`
        // rejects slot 1's colour.
        slot2 = coverageAlong (image, origin, area, showingSlotTwo, driven, half);
        return slot1.first >= 0.9 && slot2.first >= 0.9;
    }, 30000);

    ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";

    EXPECT_GT (slot1.first, 0.9) << "slot 1's line y = x/2";
    // Slot 1's pixels along the diagonal y = x, away from where it meets y = x/2, must stay under
    // 5 %.
    EXPECT_LT (slot1.second, 0.05) << "slot 1's colour off its line";
    EXPECT_GT (slot2.first, 0.9) << "slot 2's tanh";

    // The export holds slot 1's line too.
    auto exported = Exporter::createScreenshot (*view, view->getHeight(), *view);
    Exporter::writePng (exported, folder.getChildFile (name + "-export.png"));
    const auto exportedCoverage = coverageAlong (exported, {}, area, showing (leftGraphColour), half, diagonal);
    EXPECT_GT (exportedCoverage.first, 0.9);
    EXPECT_LT (exportedCoverage.second, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Renderers, OscilloscopeWindow, ::testing::Values (true, false), OscilloscopeWindow::rendererName);
