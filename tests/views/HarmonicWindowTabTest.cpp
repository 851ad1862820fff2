// The harmonic view in a real window with a live engine on the tanh reference at −20 dB: the
// screen (taken with ImageMagick's import, as a user's screenshot) and the PNG export show
// slot 1's spectrum with its peaks where tanh(2 · 0.1 sin) has its odd harmonics (levels from
// its Fourier series, computed here) and nothing at the even ones; with OpenGL and in software,
// at 44100 and 22050 Hz. Also the window of the 2-D sweep, whose screen shows the image.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/Exporter.h"
#include "render/OpenGLGraph.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/Sweep2DThread.h"

#include <cmath>
#include <functional>
#include <tuple>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    using ViewWindow::screenshot;

    bool waitFor (const std::function<bool()>& condition, double seconds = 60.0)
    {
        return TestPolling::pollUntilPumping (condition, (int) (seconds * 1000.0));
    }

    /** |b_k| of tanh(drive · sin θ) in dB re 1 (trapezoidal rule over one period). */
    double tanhHarmonicDb (int k, double drive)
    {
        const int m = 1 << 14;
        double sum = 0.0;

        for (int n = 0; n < m; ++n)
        {
            const double theta = 2.0 * pi * n / m;
            sum += std::tanh (drive * std::sin (theta)) * std::sin (k * theta);
        }

        return 20.0 * std::log10 (std::abs (2.0 * sum / m));
    }

    /** Whether a curve pixel of slot 1 (its left or right colour) lies in the box. */
    bool slotOneIn (const juce::Image& image, juce::Rectangle<int> box)
    {
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                for (auto colour : { leftGraphColour, rightGraphColour })
                    if (CurvePixels::coverage (image.getPixelAt (x, y), backgroundColour, colour) >= 0.4)
                        return true;

        return false;
    }

    struct Peak
    {
        int harmonic;
        double levelDb;
    };

    class HarmonicWindowTab : public ::testing::TestWithParam<std::tuple<bool, float>>,
                              protected ViewInWindow<HarmonicAnalysisComponent>
    {
    protected:
        void SetUp() override      { show ("Klanquist harmonic view", std::get<0> (GetParam())); }
        void TearDown() override   { close(); }

        ReferenceEngine& start (const char* uri, int slot, double gainDb = 0.0)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uri, gainDb, std::get<1> (GetParam())));
            auto& e = *engines.back();
            EXPECT_TRUE (e.isValid()) << e.error;
            EXPECT_TRUE (e.startFor (*view, slot));
            view->updateControlsFromThread();
            return e;
        }

        /** Pixel column of bin k and row of a level, as the view places the spectrum: bin k at
            (fs/2)·k/(N/2 − 1) on the 20 Hz … fs/2 logarithmic axis, −200 … 0 dB. */
        int columnOfBin (int k) const
        {
            const double nyquist = std::get<1> (GetParam()) * 0.5;
            const double f = nyquist * k / (ReferenceEngine::blockSize / 2 - 1);
            const auto area = view->graphArea;
            return area.getX() + (int) std::lround (area.getWidth() * std::log (f / 20.0) / std::log (nyquist / 20.0));
        }

        int rowOfLevel (double dB) const
        {
            const auto area = view->graphArea;
            return area.getY() + (int) std::lround (area.getHeight() * -dB / 200.0);
        }

        /** The spectrum's peak at a harmonic reaches its level and no higher; at the even
            harmonic nothing reaches the third's level. */
        bool spectrumIsRight (const juce::Image& image, juce::Point<int> origin, int bin, const Peak (&peaks)[2],
                              std::string* why = nullptr)
        {
            for (const auto& p : peaks)
            {
                const int x = origin.x + columnOfBin (p.harmonic * bin);
                const int top = origin.y + rowOfLevel (p.levelDb);

                // Just below the peak's top (within 4 dB) the spike is drawn; 8 dB above it nothing.
                if (! slotOneIn (image, { x - 2, top, 5, rowOfLevel (p.levelDb - 4.0) - rowOfLevel (p.levelDb) + 1 }))
                {
                    if (why != nullptr) *why = "no peak at harmonic " + std::to_string (p.harmonic);
                    return false;
                }

                if (slotOneIn (image, { x - 2, origin.y + rowOfLevel (p.levelDb + 12.0), 5, rowOfLevel (p.levelDb + 8.0) - rowOfLevel (p.levelDb + 12.0) }))
                {
                    if (why != nullptr) *why = "curve above the peak of harmonic " + std::to_string (p.harmonic);
                    return false;
                }
            }

            const int even = origin.x + columnOfBin (2 * bin);

            if (slotOneIn (image, { even - 2, origin.y + rowOfLevel (peaks[1].levelDb + 3.0), 5, rowOfLevel (peaks[1].levelDb - 3.0) - rowOfLevel (peaks[1].levelDb + 3.0) }))
            {
                if (why != nullptr) *why = "a peak at the second harmonic";
                return false;
            }

            return true;
        }
    };
}

TEST_P (HarmonicWindowTab, ScreenAndExportShowTanhSpectrumAtItsHarmonics)
{
    const bool openGL = std::get<0> (GetParam());
    const float rate = std::get<1> (GetParam());
    auto& e = start (KQ_URI_TANH, 1);
    auto& second = start (KQ_URI_GAIN, 2, -6.0);

    view->levelSlider.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_NEAR (e.engine->harmonicAmplitude.load(), 0.1, 1e-12);
    EXPECT_NEAR (second.engine->harmonicAmplitude.load(), 0.1, 1e-12);

    // The engine's default tone: the whole periods per block nearest below 1 kHz.
    const int bin = (int) (ReferenceEngine::blockSize * 1000.0 / rate);
    const double drive = 2.0 * 0.1;
    const Peak peaks[2] = { { 1, tanhHarmonicDb (1, drive) }, { 3, tanhHarmonicDb (3, drive) } };

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto name = juce::String ("harmonic-analysis-") + (openGL ? "opengl-" : "software-") + juce::String ((int) rate);
    const auto file = folder.getChildFile (name + ".png");
    juce::Image shot;
    std::string why;

    // The result boxes lie over the plot's top right in the grid colour, slot 2's 45 pixels
    // below slot 1's.
    auto boxShown = [&] (const juce::Image& image, juce::Point<int> origin)
    {
        const auto box = juce::Point<int> (origin.x + view->graphArea.getRight() - 68, origin.y + view->graphArea.getY() + 12);
        return CurvePixels::similar (image.getPixelAt (box.x, box.y), gridColour, 8)
                && CurvePixels::similar (image.getPixelAt (box.x, box.y + 45), gridColour, 8)
                && ! CurvePixels::similar (image.getPixelAt (box.x, box.y + 90), gridColour, 8);
    };

    // The level change reaches the screen after the engine's next blocks and the next frame,
    // and the view's painting behind an OpenGL graph after its next background capture.
    const bool shown = waitFor ([&]
    {
        shot = screenshot (file);
        why = "the result box is missing";
        return shot.isValid() && spectrumIsRight (shot, view->getScreenPosition(), bin, peaks, &why)
                && boxShown (shot, view->getScreenPosition());
    });

    ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";
    Exporter::writePng (shot.getClippedImage (view->getScreenBounds()), folder.getChildFile (name + "-window.png"));
    EXPECT_EQ (view->getResultBoxes().size(), 2u);
    EXPECT_TRUE (shown) << why << " (levels " << peaks[0].levelDb << " and " << peaks[1].levelDb << " dB; see " << file.getFullPathName() << ")";

    if (openGL)
    {
        EXPECT_GT (view->openGLGraph->getNumRenderedFrames(), 0);
    }

    auto exported = Exporter::createScreenshot (*view, view->getHeight(), *view);
    Exporter::writePng (exported, folder.getChildFile (name + "-export.png"));
    EXPECT_TRUE (spectrumIsRight (exported, {}, bin, peaks, &why)) << why;
    EXPECT_TRUE (boxShown (exported, {}));
}

TEST_P (HarmonicWindowTab, TwoDWindowShowsTheImageAndItsAxes)
{
    const float rate = std::get<1> (GetParam());
    auto& e = start (KQ_URI_TANH, 1);
    start (KQ_URI_GAIN, 2, -6.0);

    view->sweepSwitch->setToggleState (true, juce::sendNotificationSync);
    view->twoDToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (view->signalType.load(), SignalType::longSweep);
    EXPECT_TRUE (view->sourceBox.isVisible()) << "two sources to choose from";

    const auto target = e.engine->capturesCompleted.load() + 2;
    ASSERT_TRUE (waitFor ([&] { return view->sweep2DThread->imageGeneration.load() >= target; }));

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    const auto name = juce::String ("sweep2d-analysis-") + (std::get<0> (GetParam()) ? "opengl-" : "software-") + juce::String ((int) rate);
    const auto origin = view->getScreenPosition();
    const auto area = view->graphArea;
    juce::Image shot, image;

    // The screen shows the view's latest image once it has been repainted (every 30 ms).
    const bool shown = waitFor ([&]
    {
        image = view->getSweepImage();
        shot = screenshot (folder.getChildFile (name + ".png"));

        if (! shot.isValid() || ! image.isValid())
            return false;

        for (int y = 0; y < area.getHeight(); y += 7)
            for (int x = 0; x < area.getWidth(); x += 7)
                if (! CurvePixels::similar (shot.getPixelAt (origin.x + area.getX() + x, origin.y + area.getY() + y), image.getPixelAt (x, y), 2))
                    return false;

        return true;
    });

    EXPECT_TRUE (shown) << "the screen's graph area is not the view's image";
    Exporter::writePng (shot.getClippedImage (view->getScreenBounds()), folder.getChildFile (name + "-window.png"));
    EXPECT_EQ (image.getWidth(), area.getWidth());
    EXPECT_EQ (image.getHeight(), area.getHeight());
}

TEST_P (HarmonicWindowTab, SteppedThdSweepOfTanhIsDrawnAtItsThd)
{
    // tanh(2 sin) has the same THD at every frequency low enough for its harmonics to stay
    // below Nyquist: −15.22 dB from its Fourier series (see HarmonicTabTest). The steps above
    // a quarter of the rate have no THD to measure and the steps not measured yet lie below the
    // plot; neither may keep the measured part of the curve from being drawn.
    auto& e = *start (KQ_URI_TANH, 1).engine;
    view->sweepSwitch->setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (view->signalType.load(), SignalType::steppedSine);

    // The whole sweep measured, the steps without a THD included.
    ASSERT_TRUE (waitFor ([&]
    {
        const juce::ScopedLock sl (e.resultLock);

        if (e.frequencyTableRebuilding.load() || e.getSignalType() != SignalType::steppedSine || e.sweepThd.isEmpty())
            return false;

        for (auto v : e.sweepThd)
            if (v == AudioThread::notMeasuredDb)
                return false;

        return true;
    }, 300.0));

    const auto area = view->graphArea;
    const double nyquist = std::get<1> (GetParam()) * 0.5;
    auto column = [&] (double f) { return area.getX() + (int) (area.getWidth() * std::log (f / 20.0) / std::log (nyquist / 20.0)); };
    const int x0 = column (40.0), x1 = column (400.0);
    const int y = area.getY() + (int) std::lround (area.getHeight() * 15.22 / 200.0);

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    const auto name = juce::String ("harmonic-thd-sweep-") + (std::get<0> (GetParam()) ? "opengl-" : "software-")
                        + juce::String ((int) std::get<1> (GetParam()));
    juce::Image shot;
    double share = 0.0;

    const bool drawn = waitFor ([&]
    {
        shot = screenshot (folder.getChildFile (name + ".png"));

        if (! shot.isValid())
            return false;

        const auto origin = view->getScreenPosition();
        share = std::max (CurvePixels::shareOfColumnsWithColour (shot, origin.x + x0, origin.x + x1, origin.y + y, leftGraphColour, backgroundColour),
                          CurvePixels::shareOfColumnsWithColour (shot, origin.x + x0, origin.x + x1, origin.y + y, rightGraphColour, backgroundColour));
        return share > 0.95;
    }, 120.0);

    EXPECT_TRUE (drawn) << "share of columns with the curve at -15.2 dB: " << share;
}

INSTANTIATE_TEST_SUITE_P (RenderersAndRates, HarmonicWindowTab,
                          ::testing::Combine (::testing::Values (true, false), ::testing::Values (44100.0f, 22050.0f)),
                          [] (const auto& testInfo)
                          {
                              return std::string (std::get<0> (testInfo.param) ? "OpenGL" : "Software")
                                       + std::to_string ((int) std::get<1> (testInfo.param));
                          });
