// The linear view's curves against what the reference plug-ins must give, read back through
// toAxisValues as the labels and the export read them; and the renderer's line strips
// (difference display, colours, thinning, selection) for those curves.
#include <gtest/gtest.h>
#include <cmath>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "app/AppGlobals.h"
#include "render/OpenGLGraph.h"
#include "tests/views/LinearViewFixture.h"
#include "views/LinearAnalysisComponent.h"
#include "views/StoredGraphsListBoxModel.h"

namespace
{
    constexpr double pi = 3.141592653589793;

    // Fixture that adds one helper: it reads the view's curves for an engine and turns every point
    // into the units the axis labels show.
    class LinearCurvesOnScreenTest : public LinearViewFixture
    {
    protected:

        /** The engine's curves in axis units (Hz, dB / radians, ms). */
        std::vector<std::vector<juce::Point<float>>> curvesInAxisUnits (AudioThread& engine, int& numCurves)
        {
            auto curves = view->calculateCurves (numCurves, &engine);
            // The returned vector may have more entries than curves in use. Resizing to numCurves
            // drops the extras, so the checks see only live curves; a negative count gives an
            // empty vector.
            curves.resize ((size_t) juce::jmax (0, numCurves));

            // Each point is converted in place with the view's own toAxisValues. The tests
            // therefore check the numbers the labels and the export would read, not the raw graph
            // coordinates.
            for (auto& curve : curves)
                for (auto& p : curve)
                    view->toAxisValues (p.x, p.y);

            return curves;
        }

    };

    /** The frequency of bin k as the frequency axis places it: (fs/2)·k/(N/2 − 1). */
    double binFrequency (int k)
    {
        // Point i of a spectrum curve is bin i + 1, so bin 0 is never plotted. With N = 16384 the
        // divisor is 8191: bin 1 lies at fs/2/8191 and bin 8191 at exactly fs/2.
        return ReferenceEngine::sampleRate * 0.5 * k / (ReferenceEngine::blockSize / 2 - 1);
    }

    double wrapped (double phase)
    {
        // Maps a phase into [−π, π] by removing whole turns, so 3π/2 becomes −π/2. Phases that
        // differ by full turns then compare as equal.
        return std::remainder (phase, 2.0 * pi);
    }
}

TEST_F (LinearCurvesOnScreenTest, TheGraphBecomesAChildWithTheFirstEngineAndGoesWithTheLast)
{
    // Before any engine starts, the graph has no parent.
    EXPECT_EQ (view->openGLGraph->getParentComponent(), nullptr);

    auto& e = start (KQ_URI_GAIN, 1);
    EXPECT_EQ (view->openGLGraph->getParentComponent(), view.get());
    // Index 0 paints first, so the graph lies under every control.
    EXPECT_EQ (view->getIndexOfChildComponent (view->openGLGraph.get()), 0) << "behind the controls";
    EXPECT_EQ (view->blockSize, ReferenceEngine::blockSize);
    EXPECT_EQ (view->sampleRate, ReferenceEngine::sampleRate);
    // A fresh engine starts in analysis mode 0 with signal type 0.
    EXPECT_EQ (e.engine->getAnalysisMode(), 0);
    EXPECT_EQ (e.engine->getSignalType(), 0);

    // Clearing only slot 2 must not remove the graph while slot 1 still holds an engine.
    view->setSecondSlotThread ({});
    EXPECT_EQ (view->openGLGraph->getParentComponent(), view.get()) << "slot 1 still lives";

    view->setFirstSlotThread ({});
    EXPECT_EQ (view->openGLGraph->getParentComponent(), nullptr);
}

TEST_F (LinearCurvesOnScreenTest, MagnitudeReadsTheGainAtEveryBin)
{
    // The expected curve count is one per channel: the mono plug-in gives one curve, the stereo
    // ones give two.
    struct Case { const char* uri; double gainDb; int curves; };
    const Case cases[] = {
        { KQ_URI_GAIN, 6.0, 2 },
        { KQ_URI_GAIN, -9.5, 2 },
        { KQ_URI_GAIN, 0.0, 2 },
        { KQ_URI_MONO_GAIN, 3.0, 1 },
        { KQ_URI_THRU, 0.0, 2 },
    };

    for (const auto& c : cases)
    {
        // Each case runs on a fresh view and fresh engines by calling SetUp and TearDown around
        // it.
        SetUp();
        auto& e = start (c.uri, 1, c.gainDb);

        // There are N/2 − 1 points, one for each bin from 1 up to the Nyquist bin.
        EXPECT_EQ (view->getNumPoints (e.engine.get()), ReferenceEngine::blockSize / 2 - 1);

        int numCurves = 0;
        auto curves = curvesInAxisUnits (*e.engine, numCurves);
        ASSERT_EQ (numCurves, c.curves) << c.uri;

        for (auto& curve : curves)
        {
            ASSERT_EQ ((int) curve.size(), ReferenceEngine::blockSize / 2 - 1);

            for (size_t i = 0; i < curve.size(); ++i)
            {
                ASSERT_NEAR (curve[i].y, c.gainDb, 0.01) << c.uri << " bin " << i + 1;
                // The frequency is compared as a ratio because bins run from a few hertz to fs/2,
                // where a fixed tolerance would not work.
                ASSERT_NEAR (curve[i].x / binFrequency ((int) i + 1), 1.0, 1e-4) << "bin " << i + 1;
            }
        }

        TearDown();
    }
}

TEST_F (LinearCurvesOnScreenTest, PhaseOfAReportedDelayIsZeroAndOfAnUnreportedOneFallsLinearly)
{
    struct Case { const char* uri; int compensated; };
    // compensated is the delay that stays visible in the phase. A reported delay is compensated to
    // zero, an unreported one leaves KQ_DELAY_SAMPLES, and the pass-through has none.
    const Case cases[] = { { KQ_URI_DELAY, 0 }, { KQ_URI_DELAY_UNREPORTED, KQ_DELAY_SAMPLES }, { KQ_URI_THRU, 0 } };

    for (const auto& c : cases)
    {
        SetUp();
        // Phase display is chosen before the engine starts, so its first curves are already phase.
        view->phaseToggle.setToggleState (true, juce::sendNotificationSync);
        auto& e = start (c.uri, 1);

        int numCurves = 0;
        auto curves = curvesInAxisUnits (*e.engine, numCurves);
        ASSERT_EQ (numCurves, 2);

        for (auto& curve : curves)
        {
            for (size_t i = 0; i < curve.size(); ++i)
            {
                const int k = (int) i + 1;
                // This is a linear phase of −2πkd/N. For k = 1, d = 64 and N = 16384 it gives
                // −π/128 ≈ −0.0245 rad.
                const auto expected = wrapped (-2.0 * pi * k * c.compensated / ReferenceEngine::blockSize);
                // The difference is wrapped before the comparison, so a value near ±π that lands
                // on the other side of the wrap still passes.
                ASSERT_NEAR (wrapped (curve[i].y - expected), 0.0, 2e-3) << c.uri << " bin " << k;
            }
        }

        TearDown();
    }
}

TEST_F (LinearCurvesOnScreenTest, ImpulseResponseShowsTheProcessedBlock)
{
    view->irToggle.setToggleState (true, juce::sendNotificationSync);
    auto& e = start (KQ_URI_DELAY, 1);
    // In impulse-response display there is one point per sample, so N points rather than N/2 − 1.
    EXPECT_EQ (view->getNumPoints (e.engine.get()), ReferenceEngine::blockSize);

    int numCurves = 0;
    auto curves = curvesInAxisUnits (*e.engine, numCurves);
    ASSERT_EQ (numCurves, 2);

    // The samples checked are both ends of the block and the delayed sample with its two
    // neighbours.
    for (int i : { 0, 63, 64, 65, ReferenceEngine::blockSize - 1 })
    {
        // x is the time in milliseconds, i/fs·1000.
        EXPECT_NEAR (curves[0][(size_t) i].x, i / ReferenceEngine::sampleRate * 1000.0, 1e-3) << i;
        // Only the sample at the delay is 1; every other sample, including both neighbours, must
        // be 0.
        EXPECT_NEAR (curves[0][(size_t) i].y, i == KQ_DELAY_SAMPLES ? 1.0 : 0.0, 1e-6) << i;
    }
}

TEST_F (LinearCurvesOnScreenTest, NoiseModeReadsMinus80To0DecibelsAndTheNoiseLevel)
{
    const double gainDb = 6.0;
    auto& e = start (KQ_URI_GAIN, 1, gainDb);

    // The switch sets the signal type to 1 (noise) in both the view and the engine, and hides the
    // level slider.
    view->magPhaseSwitch->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (view->signalType.load(), 1);
    EXPECT_EQ (e.engine->getSignalType(), 1);
    EXPECT_FALSE (view->levelSlider.isVisible());

    // In graph coordinates −1 and 1 are the plot's edges, so converting the corners gives the ends
    // of the axis.
    float left = -1.0f, bottom = -1.0f, right = 1.0f, top = 1.0f;
    view->toAxisValues (left, bottom);
    view->toAxisValues (right, top);
    EXPECT_NEAR (bottom, -80.0f, 1e-4);
    EXPECT_NEAR (top, 0.0f, 1e-4);

    // Wait for a block of noise (the impulse block before it has one non-zero sample).
    bool noise = false;
    // The loop polls for up to 20 s in 20 ms steps. A block counts as noise only when more than
    // half of its samples are non-zero.
    for (int waited = 0; waited < 20000 && ! noise; waited += 20)
    {
        juce::Thread::sleep (20);
        // The output buffer is read under resultLock.
        const juce::ScopedLock sl (e.engine->resultLock);
        int nonZero = 0;
        for (int i = 0; i < ReferenceEngine::blockSize; ++i)
            nonZero += e.engine->outputLeft[i] != 0.0 ? 1 : 0;
        noise = nonZero > ReferenceEngine::blockSize / 2;
    }
    ASSERT_TRUE (noise);

    int numCurves = 0;
    auto curves = curvesInAxisUnits (*e.engine, numCurves);
    ASSERT_EQ (numCurves, 2);

    // Uniform noise in [−1, 1) has variance 1/3, so E|X[k]|² = N/3 and the level |X[k]|/N has
    // mean power 1/(3N): −46.9 dB at N = 16384, plus the gain.
    const double expected = 10.0 * std::log10 (1.0 / (3.0 * ReferenceEngine::blockSize)) + gainDb;

    for (auto& curve : curves)
    {
        // The average is taken in linear power, each dB value turned back into power first.
        // Averaging the dB values themselves would come out too low for noise.
        double power = 0.0;
        for (auto& p : curve)
            power += std::pow (10.0, p.y / 10.0);

        EXPECT_NEAR (10.0 * std::log10 (power / (double) curve.size()), expected, 0.3);
    }

    // Back to Delta: ±linear_range (default 10 dB) and the slider again.
    view->magPhaseSwitch->setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (view->levelSlider.isVisible());
    bottom = -1.0f; top = 1.0f; left = -1.0f; right = 1.0f;
    view->toAxisValues (left, bottom);
    view->toAxisValues (right, top);
    EXPECT_NEAR (bottom, -10.0f, 1e-4);
    EXPECT_NEAR (top, 10.0f, 1e-4);
}

TEST_F (LinearCurvesOnScreenTest, LevelSliderSetsTheImpulseHeightAndIsStored)
{
    auto& e = start (KQ_URI_GAIN, 1);
    view->levelSlider.setValue (-20.0, juce::sendNotificationSync);
    // −20 dB becomes the amplitude 10^(−20/20) = 0.1.
    EXPECT_NEAR (e.engine->linearAmplitude.load(), 0.1, 1e-12);
    // The slider's value is stored in dB in the user settings.
    EXPECT_EQ (getAppProperties().getUserSettings()->getDoubleValue ("lin_sig_amp"), -20.0);

    // A tab change loads the slider from the engine.
    e.engine->linearAmplitude = std::pow (10.0, 0.05 * 6.0);
    view->updateControlsFromThread();
    EXPECT_NEAR (view->levelSlider.getValue(), 6.0, 1e-9);
}

//==============================================================================
TEST_F (LinearCurvesOnScreenTest, DifferenceOfTwoIdenticalPlugInsIsAFlatLineAtTheCentre)
{
    start (KQ_URI_GAIN, 1, 6.0);
    start (KQ_URI_GAIN, 2, 6.0);
    auto& graph = *view->openGLGraph;
    // collectStrips gives points in the graph's −1 … 1 space for a graph of this pixel size.
    const int w = view->graphArea.getWidth(), h = view->graphArea.getHeight();

    auto strips = graph.collectStrips (w, h);
    ASSERT_EQ (strips.size(), 4u) << "two sources, two channels";

    // +6 dB on a ±10 dB axis lies at 0.6 of the half height above the centre.
    for (auto& strip : strips)
        for (auto p : strip.points)
            ASSERT_NEAR (p.y, 0.6f, 1e-4);

    // In difference display there is one strip per channel, slot 1 minus slot 2, coloured as the
    // left and right curves.
    view->showDifference = true;
    strips = graph.collectStrips (w, h);
    ASSERT_EQ (strips.size(), 2u);
    EXPECT_EQ (strips[0].colour, leftGraphColour);
    EXPECT_EQ (strips[1].colour, rightGraphColour);

    for (auto& strip : strips)
    {
        ASSERT_GT (strip.points.size(), 100u);
        EXPECT_NEAR (strip.points.front().x, -1.0f, 1e-4);
        EXPECT_NEAR (strip.points.back().x, 1.0f, 0.01f);

        for (auto p : strip.points)
            ASSERT_EQ (p.y, 0.0f);
    }
}

TEST_F (LinearCurvesOnScreenTest, StripsAreThinnedToAQuarterPixelAndFollowTheZoom)
{
    start (KQ_URI_GAIN, 1, 3.0);
    const int w = view->graphArea.getWidth(), h = view->graphArea.getHeight();

    auto strips = view->openGLGraph->collectStrips (w, h);
    ASSERT_EQ (strips.size(), 2u);

    int numCurves = 0;
    // The first point of the first curve, still in graph coordinates, is the point a strip must
    // start from.
    const auto first = view->calculateCurves (numCurves, view->firstSlotThread.lock().get())[0].front();

    for (auto& strip : strips)
    {
        ASSERT_FALSE (strip.points.empty());
        EXPECT_NEAR (strip.points.front().x, first.x, 1e-5) << "the first point is always kept";
        EXPECT_NEAR (strip.points.front().y, first.y, 1e-5);
        // Fewer points than bins shows that the thinning dropped some.
        EXPECT_LT (strip.points.size(), (size_t) (ReferenceEngine::blockSize / 2 - 1));

        for (size_t i = 1; i < strip.points.size(); ++i)
        {
            auto d = strip.points[i] - strip.points[i - 1];
            // A −1 … 1 span covers the whole width, so half the width and height turn graph units
            // into pixels. Every kept point lies more than a quarter pixel from the one before.
            ASSERT_GT (std::hypot (d.x * w * 0.5f, d.y * h * 0.5f), 0.25f) << i;
        }
    }

    // Zoom into the left half: x doubles about the left edge of the plot.
    const auto area = view->graphArea.toFloat();
    // Doubling x about the plot's left edge maps the right edge to 3, so the curve runs past the
    // visible range.
    view->zoomTransform = juce::AffineTransform::scale (2.0f, 1.0f, area.getX(), 0.0f);
    auto zoomed = view->openGLGraph->collectStrips (w, h);
    EXPECT_NEAR (zoomed[0].points.front().x, -1.0f, 1e-4);
    EXPECT_NEAR (zoomed[0].points.back().x, 3.0f, 0.01f);
}

TEST_F (LinearCurvesOnScreenTest, StoredCurvesComeFirstAndTheRubberBandLastWhileTheButtonIsDown)
{
    start (KQ_URI_MONO_GAIN, 1);
    // The stored copy is drawn before the live curve.
    view->storeCurves ("Plugin1", view->firstSlotThread.lock().get());
    // The selection is a rectangle in view pixels.
    view->selection = { 160, 150, 300, 200 };
    const int w = view->graphArea.getWidth(), h = view->graphArea.getHeight();

    auto strips = view->openGLGraph->collectStrips (w, h);
    ASSERT_EQ (strips.size(), 2u) << "stored, live; no outline without a pressed button";
    EXPECT_EQ (strips[0].colour, view->storedGraphsModel->colours[0]);
    EXPECT_EQ (strips[1].colour, leftGraphColour);

    // A held left button is faked through the global modifiers and cleared straight away, so
    // nothing later sees it.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    strips = view->openGLGraph->collectStrips (w, h);
    juce::ModifierKeys::currentModifiers = {};

    ASSERT_EQ (strips.size(), 3u);
    EXPECT_TRUE (strips[2].closed);
    EXPECT_EQ (strips[2].colour, juce::Colour (0xff90ee90));
    // The outline is a closed strip of the selection's four corners.
    ASSERT_EQ (strips[2].points.size(), 4u);
    // (160, 150) in a plot at (60, 50, 900, 600) → (−1 + 200/900, 1 − 200/600).
    EXPECT_NEAR (strips[2].points[0].x, -1.0f + 200.0f / 900.0f, 1e-5);
    EXPECT_NEAR (strips[2].points[0].y, 1.0f - 200.0f / 600.0f, 1e-5);

    // A muted source is not drawn.
    view->showFirstSlot = false;
    // With slot 1 hidden, only the stored curve is left.
    EXPECT_EQ (view->openGLGraph->collectStrips (w, h).size(), 1u);
}

TEST (OpenGLGraphColours, SourcesUseTheirColoursAndTheHammersteinViewThePalette)
{
    // The palette is filled before any colour is read from it.
    fillCurvePalette();

    for (int source = 0; source < 3; ++source)
    {
        // For these third-argument values, source s takes curveColour(2s) and curveColour(2s + 1).
        EXPECT_EQ (OpenGLGraph::colourForCurve (source, 0, 0), curveColour (source * 2));
        EXPECT_EQ (OpenGLGraph::colourForCurve (source, 1, 1), curveColour (source * 2 + 1));
    }

    for (int i = 0; i < 11; ++i)
    {
        const auto p = curvePalette[i];
        // Source 0 takes the palette colour unchanged.
        EXPECT_EQ (OpenGLGraph::colourForCurve (0, i, 2), p);

        const auto hardware = OpenGLGraph::colourForCurve (2, i, 2);
        // Each byte times 0.7142857, truncated (so 42 gives 29, not 30).
        EXPECT_EQ (hardware.getRed(), (int) (p.getRed() * 0.7142857));
        EXPECT_EQ (hardware.getGreen(), (int) (p.getGreen() * 0.7142857));
        EXPECT_EQ (hardware.getBlue(), (int) (p.getBlue() * 0.7142857));

        const auto second = OpenGLGraph::colourForCurve (1, i, 2);
        // Source 1 shifts the hue by 0.075 of the colour wheel, keeping alpha. remainder handles
        // the wrap past 1, and near-greys are skipped because their hue means little.
        if (p.getSaturation() > 0.1f)
            EXPECT_NEAR (std::remainder (second.getHue() - p.getHue(), 1.0f), 0.075f, 0.01f) << i;
        EXPECT_EQ (second.getAlpha(), p.getAlpha());
    }
}

TEST_F (LinearCurvesOnScreenTest, BackgroundSnapshotIsTheViewsPaintingBehindTheGraphAtItsSize)
{
    start (KQ_URI_GAIN, 1);
    auto& graph = *view->openGLGraph;

    // Two sizes check that the snapshot follows a resize.
    for (auto size : { juce::Point<int> (1000, 700), juce::Point<int> (1200, 900) })
    {
        view->setSize (size.x, size.y);
        graph.takeSnapshot();
        auto snapshot = graph.getSnapshot();
        // The snapshot covers exactly the graph's own bounds.
        ASSERT_EQ (snapshot.getBounds(), graph.getLocalBounds()) << size.toString();

        // The plot's left and top edges are the snapshot's first column and row; inside it the
        // view's background.
        EXPECT_EQ (snapshot.getPixelAt (0, snapshot.getHeight() / 3), gridColour);
        EXPECT_EQ (snapshot.getPixelAt (snapshot.getWidth() / 3, 0), gridColour);
        EXPECT_EQ (snapshot.getPixelAt (snapshot.getWidth() / 2 + 3, snapshot.getHeight() / 3 + 3), backgroundColour);
    }
}
