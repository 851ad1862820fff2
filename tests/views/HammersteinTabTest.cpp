// The Hammerstein tab on live engines hosting the reference plug-ins: its branch filters
// against the reference system's own filters and against a memoryless polynomial, the order
// selector, the spectra kept per engine across many rebuilds, and the curves on a real
// screen drawn with OpenGL and in software.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "analysis/HammersteinModel.h"
#include "app/AppGlobals.h"
#include "render/OpenGLGraph.h"
#include "views/HammersteinAnalysisComponent.h"

#include <cmath>
#include <complex>

namespace
{
    /** Runs the message loop until `done` holds or the deadline passes. */
    bool pollUntil (const std::function<bool()>& done, int timeoutMs = 120000)
    {
        return TestPolling::pollUntilPumping (done, timeoutMs);
    }
}

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sampleRate = ReferenceEngine::sampleRate;

    /** |Σ g[k] e^(−jωk)| in dB: a branch of the reference system. */
    double firLevelDb (const double* taps, int numTaps, double frequency)
    {
        std::complex<double> sum;

        for (int k = 0; k < numTaps; ++k)
            sum += taps[k] * std::polar (1.0, -2.0 * pi * frequency * k / sampleRate);

        return 20.0 * std::log10 (std::abs (sum));
    }

    /** The view's curves for one engine, in Hz and dB. */
    std::vector<std::vector<std::pair<double, double>>> branchesOf (HammersteinAnalysisComponent& view, AudioThread& engine)
    {
        std::vector<std::vector<std::pair<double, double>>> result;
        const juce::ScopedLock sl (curveComputationLock);
        int numCurves = 0;
        const auto& curves = view.calculateCurves (numCurves, &engine);

        for (int n = 0; n < numCurves; ++n)
        {
            result.emplace_back();

            for (auto p : curves[(size_t) n])
            {
                float x = p.x, y = p.y;
                view.toAxisValues (x, y);
                result.back().push_back ({ x, y });
            }
        }

        return result;
    }

    int numCurvesOf (HammersteinAnalysisComponent& view, AudioThread& engine)
    {
        const juce::ScopedLock sl (curveComputationLock);
        int numCurves = 0;
        view.calculateCurves (numCurves, &engine);
        return numCurves;
    }

    /** Runs the view's analysis until it has analysed a capture the engine published after
        `capturesBefore` + 1 (so one whose sweep began after that moment). */
    bool analyseCaptureAfter (HammersteinAnalysisComponent& view, AudioThread& engine, juce::int64 capturesBefore)
    {
        return pollUntil ([&]
        {
            if (engine.capturesCompleted.load() < capturesBefore + 2)
                return false;

            return view.analyseNow() > 0;
        });
    }

    void selectOrder (HammersteinAnalysisComponent& view, int order)
    {
        view.orderSelector.setSelectedId (order, juce::dontSendNotification);
        view.analyseNow();
        ASSERT_EQ (view.getOrder(), order);
    }

    void setPlain (juce::AudioPluginInstance& plugin, const juce::String& name, double value)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (32) == name)
                parameter->setValue ((float) ((value - KQ_POLY_COEFF_MIN) / (KQ_POLY_COEFF_MAX - KQ_POLY_COEFF_MIN)));
    }

    /** Highest frequency at which all K harmonics of the sweep lie below Nyquist, with room. */
    double highestUsableFrequency (int order)    { return sampleRate / (2.0 * order) * 0.9; }

    class HammersteinTab : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            uiScale = 1.0f;
            view = std::make_unique<HammersteinAnalysisComponent>();
            view->setSize (1000, 750);
        }

        void TearDown() override
        {
            view.reset();
            engines.clear();
        }

        ReferenceEngine& start (const char* uri, int slot)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uri));
            auto& e = *engines.back();
            EXPECT_TRUE (e.isValid()) << e.error;
            EXPECT_TRUE (e.startFor (*view, slot));
            return e;
        }

        std::unique_ptr<HammersteinAnalysisComponent> view;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
    };
}

//==============================================================================
TEST_F (HammersteinTab, ReferenceBranchesAreDrawnWithinHalfADecibelAtOrdersThreeAndFive)
{
    auto& reference = start (KQ_URI_HAMMERSTEIN, 1);
    ASSERT_TRUE (reference.isValid());
    const double* taps[] = { kqHammersteinG1, kqHammersteinG2, kqHammersteinG3 };
    const int numTaps[] = { KQ_HAMMERSTEIN_G1_TAPS, KQ_HAMMERSTEIN_G2_TAPS, KQ_HAMMERSTEIN_G3_TAPS };

    ASSERT_TRUE (analyseCaptureAfter (*view, *reference.engine, reference.engine->capturesCompleted.load()));

    for (const int order : { 3, 5 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        selectOrder (*view, order);
        const auto branches = branchesOf (*view, *reference.engine);
        ASSERT_EQ ((int) branches.size(), order);

        for (int n = 0; n < order; ++n)
        {
            int checked = 0;

            for (const auto& [frequency, levelDb] : branches[(size_t) n])
            {
                if (frequency < 50.0 || frequency > highestUsableFrequency (order))
                    continue;

                // Branches 4 and 5 do not exist in the system: nothing of them may show.
                if (n < 3)
                    ASSERT_NEAR (levelDb, firLevelDb (taps[n], numTaps[n], frequency), 0.5) << "G(" << n + 1 << ") at " << frequency << " Hz";
                else
                    ASSERT_LT (levelDb, -60.0) << "G(" << n + 1 << ") at " << frequency << " Hz";

                ++checked;
            }

            EXPECT_GT (checked, 100) << "G(" << n + 1 << ")";
        }
    }
}

TEST_F (HammersteinTab, CubicPolynomialGivesFlatBranchesAtUnityAndMinusTwentyDecibels)
{
    // y = x + a3·x³ is a Hammerstein system whose branch filters are constants: G(1) = 1,
    // G(2) = 0 and G(3) = a3, each multiplying the input raised to its power (the model
    // divides out the sweep amplitude A, so x³ = A³·s³ and G(3) stays a3 at any level).
    // With a3 = 0.1: G(1) = 20·log10(1) = 0 dB, G(3) = 20·log10(0.1) = −20 dB, G(2) nothing.
    auto& polynomial = start (KQ_URI_POLYNOMIAL, 1);
    ASSERT_TRUE (polynomial.isValid());
    setPlain (*polynomial.plugin, "a3", 0.1);
    selectOrder (*view, 3);
    ASSERT_TRUE (analyseCaptureAfter (*view, *polynomial.engine, polynomial.engine->capturesCompleted.load()));

    const auto branches = branchesOf (*view, *polynomial.engine);
    ASSERT_EQ (branches.size(), 3u);
    const double expected[] = { 0.0, std::nan (""), -20.0 };
    int checked = 0;

    for (size_t i = 0; i < branches[0].size(); ++i)
    {
        const auto frequency = branches[0][i].first;

        if (frequency < 50.0 || frequency > highestUsableFrequency (3))
            continue;

        EXPECT_NEAR (branches[0][i].second, expected[0], 0.1) << frequency << " Hz";
        EXPECT_LT (branches[1][i].second, -100.0) << frequency << " Hz";
        EXPECT_NEAR (branches[2][i].second, expected[2], 0.1) << frequency << " Hz";
        ++checked;
    }

    EXPECT_GT (checked, 500);
}

TEST_F (HammersteinTab, RaisingTheOrderNeverShowsCurvesOfAnOtherOrderOrStaleOnes)
{
    auto& reference = start (KQ_URI_HAMMERSTEIN, 1);
    ASSERT_TRUE (reference.isValid());
    selectOrder (*view, 3);
    ASSERT_TRUE (analyseCaptureAfter (*view, *reference.engine, reference.engine->capturesCompleted.load()));
    ASSERT_EQ (numCurvesOf (*view, *reference.engine), 3);

    // The selector alone changes nothing until the timer's tick takes it.
    view->orderSelector.setSelectedId (6, juce::dontSendNotification);
    EXPECT_EQ (numCurvesOf (*view, *reference.engine), 3);

    view->analyseNow();
    const auto branches = branchesOf (*view, *reference.engine);

    // Either nothing yet or all six, and the first three still the system's branches.
    ASSERT_TRUE (branches.empty() || branches.size() == 6u) << branches.size();

    if (! branches.empty())
    {
        for (const auto& [frequency, levelDb] : branches[0])
            if (frequency >= 50.0 && frequency <= highestUsableFrequency (6))
                ASSERT_NEAR (levelDb, firLevelDb (kqHammersteinG1, KQ_HAMMERSTEIN_G1_TAPS, frequency), 0.5) << frequency;
    }

    // A new engine (a new plug-in) shows nothing until its own capture is analysed.
    auto& other = start (KQ_URI_THRU, 2);
    EXPECT_EQ (numCurvesOf (*view, *other.engine), 0);
}

TEST_F (HammersteinTab, FiftyEngineRebuildsLeaveOneSetOfSpectraPerLiveEngine)
{
    // Short sweeps (65536 samples) so that each engine publishes within a few blocks.
    auto shortSweep = [] (AudioThread& engine) { engine.setHammersteinSweep (65536.5 / sampleRate, 20.0, 20000.0); };

    auto steady = std::make_unique<ReferenceEngine> (KQ_URI_GAIN);
    ASSERT_TRUE (steady->isValid()) << steady->error;
    shortSweep (*steady->engine);
    ASSERT_TRUE (steady->startFor (*view, 2));

    std::unique_ptr<ReferenceEngine> current;
    selectOrder (*view, 2);

    for (int rebuild = 0; rebuild < 50; ++rebuild)
    {
        SCOPED_TRACE ("rebuild " + std::to_string (rebuild));
        auto next = std::make_unique<ReferenceEngine> (rebuild % 2 == 0 ? KQ_URI_THRU : KQ_URI_HAMMERSTEIN);
        ASSERT_TRUE (next->isValid()) << next->error;
        shortSweep (*next->engine);
        ASSERT_TRUE (next->startFor (*view, 1));
        current = std::move (next);   // the previous engine goes, as the program's rebuild does

        // A new engine is often made where the last one lay: it must not inherit its model.
        EXPECT_EQ (numCurvesOf (*view, *current->engine), 0);

        ASSERT_TRUE (pollUntil ([&]
        {
            view->analyseNow();
            return numCurvesOf (*view, *current->engine) == 2 && numCurvesOf (*view, *steady->engine) == 2;
        }));

        ASSERT_EQ (view->getNumModels(), 2);
    }

    // Unloading slot 1 drops its spectra.
    view->setFirstSlotThread ({});
    current.reset();
    view->analyseNow();
    EXPECT_EQ (view->getNumModels(), 1);
}

TEST_F (HammersteinTab, AnEngineIsAnalysedOnlyWhenItPublishedANewCapture)
{
    auto& reference = start (KQ_URI_HAMMERSTEIN, 1);
    ASSERT_TRUE (reference.isValid());
    ASSERT_TRUE (analyseCaptureAfter (*view, *reference.engine, reference.engine->capturesCompleted.load()));

    // At the real-time pace the engine publishes every other 12-second sweep: ticks in
    // between find nothing new and do nothing, while the engine keeps running.
    reference.engine->speed = 1;

    ASSERT_TRUE (pollUntil ([&]
    {
        view->analyseNow();   // catches up with anything published so far
        const auto captures = reference.engine->capturesCompleted.load();
        const int analyses = view->getNumAnalyses();
        int analysedInTicks = 0;

        for (int tick = 0; tick < 5; ++tick)
            analysedInTicks += view->analyseNow();

        // Only a stretch without a publication decides; another one is tried otherwise.
        if (reference.engine->capturesCompleted.load() != captures)
            return false;

        EXPECT_EQ (analysedInTicks, 0);
        EXPECT_EQ (view->getNumAnalyses(), analyses);
        return true;
    }));

    EXPECT_TRUE (reference.engine->isThreadRunning());
    EXPECT_EQ (numCurvesOf (*view, *reference.engine), view->getOrder());

    // Stopped, it publishes nothing either, and the curves of its last capture stay.
    reference.engine->stopThread (5000);
    EXPECT_EQ (view->analyseNow(), 0);
    EXPECT_EQ (numCurvesOf (*view, *reference.engine), view->getOrder());
}

//==============================================================================
namespace
{
    class HammersteinTabWindow : public ViewInWindowTest<HammersteinAnalysisComponent>
    {
    protected:
        HammersteinTabWindow() : ViewInWindowTest ("Klanquist Hammerstein view") {}
    };
}

TEST_P (HammersteinTabWindow, TheScreenShowsSlotOnesFirstBranchWhereTheReferenceFilterLies)
{
    const bool openGL = GetParam();
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_HAMMERSTEIN));
    auto& reference = *engines.back();
    ASSERT_TRUE (reference.isValid()) << reference.error;
    ASSERT_TRUE (reference.startFor (*view, 1));

    // Slot 2: y = x + 0.1·x³, whose flat branches make the picture easy to read.
    engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_POLYNOMIAL));
    auto& polynomial = *engines.back();
    ASSERT_TRUE (polynomial.isValid()) << polynomial.error;
    ASSERT_TRUE (polynomial.startFor (*view, 2));
    setPlain (*polynomial.plugin, "a3", 0.1);

    selectOrder (*view, 3);
    ASSERT_TRUE (analyseCaptureAfter (*view, *reference.engine, reference.engine->capturesCompleted.load()));
    ASSERT_TRUE (pollUntil ([&] { view->analyseNow(); return numCurvesOf (*view, *polynomial.engine) == 3; }));

    const auto area = view->graphArea;
    const auto axes = analysis::HammersteinModel::axes (sampleRate);
    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("hammerstein-analysis-") + (openGL ? "opengl" : "software") + ".png");

    // Columns from 50 Hz to 5 kHz, each checked at the level of G(1) computed from the
    // reference taps, in slot 1's colour for branch 1 (the first palette colour).
    auto shareOnCurve = [&] (const juce::Image& shot)
    {
        const auto origin = view->getScreenPosition();
        const auto isBranchOne = CurvePixels::showing (curvePalette[0], backgroundColour);
        const int x0 = (int) axes.xValueToPixel (50.0, (float) area.getX(), (float) area.getWidth());
        const int x1 = (int) axes.xValueToPixel (5000.0, (float) area.getX(), (float) area.getWidth());
        int found = 0;

        for (int x = x0; x < x1; ++x)
        {
            const double unzoomedX = x + 0.5;
            const double frequency = axes.x.toAxis (2.0 * (unzoomedX - area.getX()) / area.getWidth() - 1.0);
            const int y = (int) axes.yValueToPixel (firLevelDb (kqHammersteinG1, KQ_HAMMERSTEIN_G1_TAPS, frequency),
                                                    (float) area.getY(), (float) area.getHeight());

            found += CurvePixels::columnShows (shot, origin.x + x, origin.y + y, isBranchOne) ? 1 : 0;
        }

        return (double) found / juce::jmax (1, x1 - x0);
    };

    juce::Image shot;
    double share = 0.0;

    // The renderer draws on its own thread: look until the picture holds the curve.
    ASSERT_TRUE (pollUntil ([&]
    {
        shot = ViewWindow::screenshot (file);
        share = shot.isValid() ? shareOnCurve (shot) : 0.0;
        return share > 0.9;
    }, 60000)) << "share of columns on G(1): " << share;

    ViewWindow::saveComponentArea (shot, *view, file);

    // The legend: three rows, both slots live, so slot 2's hue-shifted line 3 pixels below.
    const auto origin = view->getScreenPosition();
    const int legendX = origin.x + area.getRight() - 75;

    for (int n = 1; n <= 3; ++n)
    {
        // A one-pixel line at a whole-pixel y is smoothed over the two rows it touches.
        auto onRow = [&] (juce::Colour colour, int y)
        {
            for (int dy = -1; dy <= 1; ++dy)
                if (CurvePixels::coverage (shot.getPixelAt (legendX, origin.y + y + dy), backgroundColour, colour) >= 0.4)
                    return true;

            return false;
        };

        const auto colour = curvePalette[n - 1];
        const auto shifted = juce::Colour (colour.getHue() + 0.075f, colour.getSaturation(), colour.getBrightness(), colour.getAlpha());
        EXPECT_TRUE (onRow (colour, area.getY() + 20 * n - 3)) << "row " << n;
        EXPECT_TRUE (onRow (shifted, area.getY() + 20 * n + 3)) << "row " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Renderers, HammersteinTabWindow, ::testing::Values (true, false), HammersteinTabWindow::rendererName);
