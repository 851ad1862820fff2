// The harmonic view's 2-D sweep: the image its worker builds from the engine's long sweep.
// Through the pass-through the only bright pixels lie on the sweep's own frequency law, for
// the exponential and the linear law; through tanh (an odd function) the third harmonic's
// line lies at three times the fundamental and the second harmonic stays dark. The PNG export
// shows the image, and the view goes away at any moment without waiting on its worker.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "app/Exporter.h"
#include "context/UiContext.h"
#include "render/OpenGLGraph.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/Sweep2DThread.h"

#include <cmath>
#include <functional>

namespace
{
    bool waitFor (const std::function<bool()>& condition, double seconds = 120.0)
    {
        return TestPolling::pollUntilPumping (condition, (int) (seconds * 1000.0), 2);
    }

    /** Where a pixel's level lies in the image's range, 0 (lowest, blue) … 1 (highest, red),
        read back from the four segments of the colour scale: blue→cyan (green rises),
        cyan→green (blue falls), green→yellow (red rises), yellow→red (green falls). */
    double levelFraction (juce::Colour c)
    {
        const double r = c.getRed() / 255.0, g = c.getGreen() / 255.0, b = c.getBlue() / 255.0;

        if (r == 0.0 && b == 1.0)   return 0.25 * g;
        if (r == 0.0 && g == 1.0)   return 0.25 + 0.25 * (1.0 - b);
        if (b == 0.0 && g == 1.0)   return 0.5 + 0.25 * r;
        return 0.75 + 0.25 * (1.0 - g);
    }

    /** The upper quarter of the image's level range: the line of a tone, not the window's
        skirts around it nor the rounding noise. */
    bool bright (juce::Colour c)    { return levelFraction (c) >= 0.75; }

    /** Above the middle of the range. */
    bool aboveFloor (juce::Colour c)   { return levelFraction (c) >= 0.5; }

    class Sweep2DTab : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            view = std::make_unique<HarmonicAnalysisComponent>();
            view->setSize (1000, 700);
        }

        void TearDown() override
        {
            view.reset();
            engine.reset();
        }

        void start (const juce::String& uri)
        {
            engine = std::make_unique<ReferenceEngine> (uri);
            ASSERT_TRUE (engine->isValid()) << engine->error;
            ASSERT_TRUE (engine->startFor (*view, 1));
            view->updateControlsFromThread();
        }

        void enterTwoD()
        {
            view->sweepSwitch->setToggleState (true, juce::sendNotificationSync);
            view->twoDToggle.setToggleState (true, juce::sendNotificationSync);
            ASSERT_EQ (view->signalType.load(), SignalType::longSweep);
            ASSERT_EQ (engine->engine->getSignalType(), SignalType::longSweep);
            EXPECT_FALSE (view->openGLGraph->isVisible());
            EXPECT_FALSE (view->storeButton.isVisible());
            EXPECT_TRUE (view->logLinSwitch->isVisible());
            EXPECT_TRUE (view->f1Label.isVisible() && view->f2Label.isVisible());
        }

        /** An image built from a sweep that started after this call. */
        juce::Image freshImage()
        {
            auto& e = *engine->engine;
            const auto target = e.capturesCompleted.load() + 2;
            EXPECT_TRUE (waitFor ([&] { return e.capturesCompleted.load() >= target; }));
            EXPECT_TRUE (waitFor ([&] { return view->sweep2DThread->imageGeneration.load() >= target; }));
            auto image = view->getSweepImage();
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            ViewWindow::saveScreenshot (image, ViewWindow::screenshotFile (juce::String ("sweep2d-") + test->name() + ".png"));
            return image;
        }

        /** Pixel row of a frequency (row 0 at the top of the image). */
        int rowOf (double frequency, const juce::Image& image) const
        {
            const double nyquist = ReferenceEngine::sampleRate * 0.5;
            const double rowStep = (nyquist - nyquist / (ReferenceEngine::blockSize / 2 - 1)) / (image.getHeight() - 1);
            return image.getHeight() - 1 - (int) std::floor (frequency / rowStep);
        }

        /** The centre time of column c: the 2048-sample frame starts at c·(T − 2048/fs)/(W − 1). */
        double columnTime (int column, const juce::Image& image) const
        {
            const double fs = ReferenceEngine::sampleRate;
            const double duration = 262144.0 / fs;
            return column * (duration - 2048.0 / fs) / (image.getWidth() - 1) + 1024.0 / fs;
        }

        /** Checks that in every column the bright pixels lie on the law, and that the law's
            own pixel is bright. */
        void expectOnlyTheLaw (const juce::Image& image, const std::function<double (double)>& law)
        {
            ASSERT_TRUE (image.isValid());
            ASSERT_EQ (image.getWidth(), view->graphArea.getWidth());
            ASSERT_EQ (image.getHeight(), view->graphArea.getHeight());

            const double fs = ReferenceEngine::sampleRate;
            const double nyquist = ReferenceEngine::sampleRate * 0.5;
            const double rowStep = nyquist / (image.getHeight() - 1);
            int columnsOff = 0, columnsMissing = 0, brightTotal = 0;

            for (int c = 0; c < image.getWidth(); ++c)
            {
                const double t = columnTime (c, image);
                const double f = law (t);

                // The tone sweeps on while a frame lasts: the line is as wide as the frequencies
                // of that frame, plus the Blackman window's main lobe and skirts.
                const double spread = std::abs (law (t + 1024.0 / fs) - law (t - 1024.0 / fs));
                const int tolerance = 8 + (int) std::ceil (spread / rowStep);
                const int expected = rowOf (f, image);
                const int farRows = image.getHeight() / 4;
                bool found = false, off = false;

                for (int y = 0; y < image.getHeight(); ++y)
                {
                    const auto pixel = image.getPixelAt (c, y);
                    const int distance = std::abs (y - expected);

                    // Far from the tone the image is the floor: the rounding noise of the
                    // float plug-in, the window's skirts long decayed.
                    if (distance > farRows && aboveFloor (pixel))
                        off = true;

                    if (! bright (pixel))
                        continue;

                    ++brightTotal;

                    if (distance <= tolerance)
                        found = true;
                    else
                        off = true;
                }

                columnsOff += off ? 1 : 0;
                columnsMissing += found ? 0 : 1;

                if ((off || ! found) && columnsOff + columnsMissing <= 5)
                    ADD_FAILURE() << "column " << c << " (" << t << " s, " << f << " Hz, row " << expected << "): "
                                  << (off ? "bright pixels off the law" : "no bright pixel on the law");
            }

            EXPECT_EQ (columnsOff, 0);
            EXPECT_EQ (columnsMissing, 0);
            EXPECT_GT (brightTotal, image.getWidth());
        }

        std::unique_ptr<HarmonicAnalysisComponent> view;
        std::unique_ptr<ReferenceEngine> engine;
    };

    // The engine's default sweep: 20 Hz to half the rate.
    constexpr double f1 = 20.0, f2 = 22050.0;
    const double duration = 262144.0 / ReferenceEngine::sampleRate;
}

TEST_F (Sweep2DTab, PassThroughShowsOnlyTheExponentialSweep)
{
    start (KQ_URI_THRU);
    enterTwoD();
    ASSERT_TRUE (view->logLinSwitch->getToggleState()) << "the engine starts with the exponential law";

    // f(t) = f1 · (f2/f1)^(t/T).
    expectOnlyTheLaw (freshImage(), [] (double t) { return f1 * std::pow (f2 / f1, t / duration); });
}

TEST_F (Sweep2DTab, PassThroughShowsOnlyTheLinearSweep)
{
    start (KQ_URI_THRU);
    enterTwoD();
    view->logLinSwitch->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (engine->engine->sweep2DLogarithmic.load(), 0);

    // f(t) = f1 + (f2 − f1) · t/T.
    expectOnlyTheLaw (freshImage(), [] (double t) { return f1 + (f2 - f1) * t / duration; });
}

TEST_F (Sweep2DTab, LinearSweepStartsAtTheFirstFrequencyTyped)
{
    // From 3000 Hz a law that started at half of f1 would lie 40 rows below the line.
    start (KQ_URI_THRU);
    enterTwoD();
    view->logLinSwitch->setToggleState (false, juce::sendNotificationSync);
    view->f1Label.setText ("f1: 3000", juce::sendNotificationSync);
    ASSERT_EQ (engine->engine->sweep2DStart.load(), 3000.0);

    const double start = 3000.0;
    expectOnlyTheLaw (freshImage(), [start] (double t) { return start + (f2 - start) * t / duration; });
}

TEST_F (Sweep2DTab, TanhShowsItsThirdHarmonicAtThreeTimesTheFundamental)
{
    start (KQ_URI_TANH);
    enterTwoD();
    view->logLinSwitch->setToggleState (false, juce::sendNotificationSync);
    const auto image = freshImage();
    ASSERT_TRUE (image.isValid());

    const double nyquist = ReferenceEngine::sampleRate * 0.5;
    int columns = 0, thirdShown = 0, unlit = 0, secondDark = 0;

    for (int c = 0; c < image.getWidth(); ++c)
    {
        const double f = f1 + (f2 - f1) * columnTime (c, image) / duration;

        // Where both the second and third harmonic lie well inside the image.
        if (f < 500.0 || 3.0 * f > 0.9 * nyquist)
            continue;

        ++columns;

        auto brightNear = [&] (double frequency)
        {
            const int row = rowOf (frequency, image);

            for (int y = row - 2; y <= row + 2; ++y)
                if (y >= 0 && y < image.getHeight() && bright (image.getPixelAt (c, y)))
                    return true;

            return false;
        };

        if (brightNear (3.0 * f))
            ++thirdShown;
        else
            std::cout << "[ measured ] third harmonic not bright at column " << c << ", " << f << " Hz" << std::endl;

        // Where an odd harmonic, folded back at Nyquist, crosses the place of the second,
        // the place is lit by that one.
        const double fs = ReferenceEngine::sampleRate;
        bool crossed = false;

        for (int k = 1; k <= 41; k += 2)
        {
            const double folded = std::abs (std::fmod (k * f + nyquist, fs) - nyquist);
            crossed = crossed || std::abs (rowOf (folded, image) - rowOf (2.0 * f, image)) <= 10;
        }

        if (crossed)
            continue;

        ++unlit;
        if (brightNear (2.0 * f))
            std::cout << "[ measured ] second harmonic lit at column " << c << ", " << f << " Hz" << std::endl;
        else
            ++secondDark;
    }

    ASSERT_GT (columns, 50);
    EXPECT_EQ (thirdShown, columns) << "the third harmonic's line";
    EXPECT_GT (unlit, columns / 2);
    EXPECT_EQ (secondDark, unlit) << "tanh is odd: no second harmonic";
}

TEST_F (Sweep2DTab, SourceBoxChoosesWhichEngineTheImageShows)
{
    // tanh in slot 1, the pass-through in slot 2: the third harmonic's line tells them apart.
    start (KQ_URI_TANH);
    auto second = std::make_unique<ReferenceEngine> (KQ_URI_THRU);
    ASSERT_TRUE (second->isValid()) << second->error;
    ASSERT_TRUE (second->startFor (*view, 2));
    enterTwoD();
    view->logLinSwitch->setToggleState (false, juce::sendNotificationSync);

    ASSERT_EQ (view->sourceBox.getNumItems(), 2);
    EXPECT_TRUE (view->sourceBox.isVisible());
    EXPECT_EQ (view->sourceBox.getItemId (1), 2);

    const double nyquist = ReferenceEngine::sampleRate * 0.5;

    auto thirdHarmonicShare = [&] (const juce::Image& image)
    {
        int columns = 0, lit = 0;

        for (int c = 0; c < image.getWidth(); ++c)
        {
            const double f = f1 + (f2 - f1) * columnTime (c, image) / duration;

            if (f < 500.0 || 3.0 * f > 0.9 * nyquist)
                continue;

            ++columns;
            const int row = rowOf (3.0 * f, image);

            for (int y = row - 2; y <= row + 2; ++y)
            {
                if (bright (image.getPixelAt (c, y)))
                {
                    ++lit;
                    break;
                }
            }
        }

        return columns > 0 ? (double) lit / columns : 0.0;
    };

    // Slot 1 first.
    EXPECT_GT (thirdHarmonicShare (freshImage()), 0.99);

    // The pass-through's image from the next pass on: wait for an image of its capture.
    second->engine->sweep2DLogarithmic = 0;
    view->sourceBox.setSelectedId (2, juce::sendNotificationSync);
    const auto target = second->engine->capturesCompleted.load() + 2;
    ASSERT_TRUE (waitFor ([&] { return second->engine->capturesCompleted.load() >= target; }));
    const int built = view->sweep2DThread->imagesBuilt.load();
    ASSERT_TRUE (waitFor ([&] { return view->sweep2DThread->imagesBuilt.load() > built + 1; }));
    EXPECT_LT (thirdHarmonicShare (view->getSweepImage()), 0.01);

    view.reset();
    second.reset();
}

TEST_F (Sweep2DTab, PngExportShowsTheImageWithoutCurves)
{
    // The software renderer hands out export frames without a window on screen.
    view->setUseOpenGL (false);
    start (KQ_URI_THRU);

    // A stored curve of the stepped sweep, in the display the 2-D image replaces.
    view->sweepSwitch->setToggleState (true, juce::sendNotificationSync);
    auto& e = *engine->engine;
    ASSERT_TRUE (waitFor ([&]
    {
        const juce::ScopedLock sl (e.resultLock);

        if (e.frequencyTableRebuilding.load() || e.sweepThd.isEmpty())
            return false;

        for (auto v : e.sweepThd)
            if (v == AudioThread::notMeasuredDb)
                return false;

        return true;
    }));
    view->storeButton.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return ! view->storedCurves.empty(); }));

    enterTwoD();
    const auto image = freshImage();
    ASSERT_TRUE (image.isValid());

    // The image may have been rebuilt meanwhile: compare with the one drawn by the snapshot.
    const auto shot = Exporter::createScreenshot (*view, view->getHeight(), *view);
    const auto drawn = view->getSweepImage();
    const auto area = view->graphArea;
    int differing = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (shot.getPixelAt (area.getX() + x, area.getY() + y).getARGB() != drawn.getPixelAt (x, y).getARGB())
                ++differing;

    EXPECT_EQ (differing, 0) << "pixels of the graph area that are not the image";
}

TEST_F (Sweep2DTab, ViewGoesAwayWhileTheWorkerRuns)
{
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        TearDown();
        SetUp();
        start (KQ_URI_THRU);
        enterTwoD();
        ASSERT_TRUE (view->sweep2DThread->isThreadRunning());

        // The worker may be waiting for the message-manager lock, which the destructor's
        // thread holds: the view must still go, without the message loop running.
        if (round > 0)
        {
            ASSERT_TRUE (waitFor ([&] { return view->sweep2DThread->imagesBuilt.load() > 0; }));
        }

        view.reset();
        SUCCEED();
    }
}

TEST_F (Sweep2DTab, LeavingTwoDStopsTheWorkerAndShowsTheGraph)
{
    start (KQ_URI_THRU);
    enterTwoD();
    ASSERT_TRUE (waitFor ([&] { return view->sweep2DThread->imagesBuilt.load() > 0; }));

    view->thdToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (view->signalType.load(), SignalType::steppedSine);
    EXPECT_TRUE (view->openGLGraph->isVisible());
    EXPECT_TRUE (view->storeButton.isVisible());
    EXPECT_FALSE (view->logLinSwitch->isVisible());
    EXPECT_TRUE (waitFor ([&] { return ! view->sweep2DThread->isThreadRunning(); }));

    // And back: a worker runs again.
    view->twoDToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (view->sweep2DThread->isThreadRunning());
}
