// The dynamics tab with live engines on the reference plug-ins: the level curve against the
// closed forms of a gain and of tanh at every level, low sample rates, the bursts scaled by
// a gain, entries the engine cannot hold, its text export against the measurer's, and the
// curve on a real screen.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"
#include "tests/views/CurvePixels.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/cli/MeasureRun.h"
#include "analysis/DynamicsCurves.h"
#include "app/Exporter.h"
#include "context/UiContext.h"
#include "measurements/AttackReleaseMeasurement.h"
#include "measurements/DynamicsRampMeasurement.h"
#include "render/OpenGLGraph.h"
#include "settings/AppProperties.h"
#include "views/DynamicsComponent.h"

#include <cmath>
#include <functional>

namespace
{
    /** Runs the message loop until the measurement unit the measurer uses calls the result
        complete: every level of the ramp measured, or a whole burst cycle in the ring. */
    bool waitUntilComplete (Measurement& unit, AudioThread& engine, int timeoutMs = 120000)
    {
        unit.begin (engine);
        return TestPolling::pollUntilPumping ([&] { return unit.poll (engine) >= 1.0; }, timeoutMs, 5);
    }

    bool rampComplete (AudioThread& engine)
    {
        DynamicsRampMeasurement unit { MeasurementSettings() };
        return waitUntilComplete (unit, engine);
    }

    bool burstsComplete (AudioThread& engine)
    {
        AttackReleaseMeasurement unit { MeasurementSettings() };
        return waitUntilComplete (unit, engine);
    }

    std::vector<analysis::Curve> curvesInAxisUnits (ParentTabComponent& view, AudioThread& engine)
    {
        std::vector<analysis::Curve> result;
        const juce::ScopedLock sl (curveComputationLock);
        int numCurves = 0;
        auto& curves = view.calculateCurves (numCurves, &engine);

        for (int c = 0; c < numCurves && c < (int) curves.size(); ++c)
        {
            analysis::Curve converted;

            for (auto p : curves[(size_t) c])
            {
                view.toAxisValues (p.x, p.y);
                converted.push_back ({ p.x, p.y });
            }

            result.push_back (std::move (converted));
        }

        return result;
    }

    /** Output peak in dB of a sine of the given input level through y = tanh (drive · x). */
    double tanhLevelDb (double inputDb)
    {
        return 20.0 * std::log10 (std::tanh (KQ_DRIVE_DEFAULT * std::pow (10.0, inputDb / 20.0)));
    }

    /** Each test starts from the stored defaults of range and bursts (the measurer's too). */
    void forgetStoredRangeAndBursts()
    {
        auto& settings = *getAppProperties().getUserSettings();

        for (auto* key : { "dynamicResponseMin", "dynamicResponseMax", "dynamicResponseStep",
                           "att_rel_t1", "att_rel_t2", "att_rel_t3", "att_rel_dB1", "att_rel_dB2", "att_rel_dB3" })
            settings.removeValue (key);
    }

    class DynamicsTab : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            forgetStoredRangeAndBursts();
            view = std::make_unique<DynamicsComponent>();
            view->setSize (1000, 700);
        }

        void TearDown() override
        {
            view.reset();
            engines.clear();
        }

        ReferenceEngine& start (const juce::String& uri, double gainDb = 0.0, float rate = ReferenceEngine::sampleRate)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uri, gainDb, rate));
            auto& e = *engines.back();
            EXPECT_TRUE (e.isValid()) << e.error;
            EXPECT_TRUE (e.startFor (*view, 1));
            view->updateControlsFromThread();
            return e;
        }

        void showBursts()
        {
            view->modeSwitch->setToggleState (true, juce::sendNotificationSync);
            ASSERT_TRUE (view->isShowingBursts());
            ASSERT_TRUE (view->t1Label.isVisible());
            ASSERT_FALSE (view->minLabel.isVisible());
        }

        std::unique_ptr<DynamicsComponent> view;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
    };
}

TEST_F (DynamicsTab, OutputLevelFollowsTheClosedFormAtEveryLevel)
{
    struct Case { const char* uri; double gainDb; double (*expected) (double inputDb); };
    const Case cases[] = { { KQ_URI_GAIN, -6.0, [] (double in) { return in - 6.0; } },
                           { KQ_URI_TANH,  0.0, tanhLevelDb } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.uri);
        TearDown();
        SetUp();

        auto& e = start (c.uri, c.gainDb);
        ASSERT_TRUE (rampComplete (*e.engine));

        const auto curves = curvesInAxisUnits (*view, *e.engine);
        ASSERT_EQ (curves.size(), 2u);

        for (const auto& curve : curves)
        {
            ASSERT_EQ (curve.size(), 101u);

            for (int i = 0; i <= 100; ++i)
            {
                const double input = -100.0 + i;
                ASSERT_NEAR (curve[(size_t) i].x, input, 1.0e-3) << "level " << i;
                ASSERT_NEAR (curve[(size_t) i].y, c.expected (input), 0.05) << "level " << i;
            }
        }
    }

    // Where tanh compresses the curve bends: +6 dB of gain at the bottom, almost none at the top.
    const auto curves = curvesInAxisUnits (*view, *engines.back()->engine);
    EXPECT_NEAR (curves[0][0].y - curves[0][0].x, 6.02, 0.05);
    EXPECT_LT (curves[0][100].y - curves[0][100].x, 0.0);
}

TEST_F (DynamicsTab, WorksBelowFortyFourPointOneKilohertz)
{
    for (float rate : { 22050.0f, 11025.0f })
    {
        SCOPED_TRACE (rate);
        TearDown();
        SetUp();

        auto& e = start (KQ_URI_GAIN, -6.0, rate);

        // One block per item below 44.1 kHz: k · N / fs seconds.
        EXPECT_EQ (view->getHoldBlocksPerItem(), 1);
        ASSERT_EQ (view->stepTimeBox.getNumItems(), 4);

        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ (view->stepTimeBox.getItemText (k - 1), juce::String (k * 16384.0 / rate, 1) + " s");

        view->stepTimeBox.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (e.engine->holdLength.load(), 1);

        // Shown again, the box selects what the engine holds.
        view->updateControlsFromThread();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (view->stepTimeBox.getSelectedId(), 1);

        ASSERT_TRUE (rampComplete (*e.engine));
        const auto curves = curvesInAxisUnits (*view, *e.engine);
        ASSERT_FALSE (curves.empty());

        for (int i = 0; i <= 100; ++i)
            ASSERT_NEAR (curves[0][(size_t) i].y, -100.0 + i - 6.0, 0.05) << "level " << i;
    }
}

TEST_F (DynamicsTab, BurstsOfTheGainReferenceAreTheThreeLevelsScaledByTheGain)
{
    const double gainDb = -6.0;
    auto& e = start (KQ_URI_GAIN, gainDb);
    showBursts();

    // Shorter bursts, entered as a user would, reach the engine.
    view->t1Label.setText ("0.5", juce::sendNotificationSync);
    view->t3Label.setText ("0.5", juce::sendNotificationSync);
    view->dB1Label.setText ("-12", juce::sendNotificationSync);
    EXPECT_EQ (view->t1Label.getText(), "0.50 s");
    EXPECT_EQ (view->dB1Label.getText(), "-12.00 dB");
    EXPECT_EQ (e.engine->attackReleaseTimes[0].load(), 0.5f);
    EXPECT_EQ (e.engine->attackReleaseLevels[0].load(), -12.0f);
    EXPECT_EQ (getAppProperties().getUserSettings()->getDoubleValue ("att_rel_t1"), 0.5);

    ASSERT_TRUE (burstsComplete (*e.engine));

    const double times[] = { 0.5, 2.0, 0.5 };
    const double levels[] = { -12.0, 0.0, -20.0 };
    const auto curves = curvesInAxisUnits (*view, *e.engine);
    ASSERT_EQ (curves.size(), 2u);

    for (const auto& curve : curves)
    {
        ASSERT_EQ ((int) curve.size(), (int) std::lround (3.0 * e.engineRate));
        EXPECT_NEAR (curve.back().x, 3.0, 1.0e-3);

        double start = 0.0;

        for (int b = 0; b < 3; ++b)
        {
            // The settled second half of each burst.
            double peak = 0.0;

            for (auto p : curve)
                if (p.x >= start + 0.5 * times[b] && p.x < start + times[b] - 0.01)
                    peak = std::max (peak, (double) std::abs (p.y));

            EXPECT_NEAR (20.0 * std::log10 (peak), levels[b] + gainDb, 0.05) << "burst " << b + 1;
            start += times[b];
        }
    }

    // Until the engine writes another block into its ring, frames reuse these curves.
    e.engine->stopThread (5000);
    const auto first = curvesInAxisUnits (*view, *e.engine);
    const auto reusedBefore = view->getNumReusedComputations();
    const auto again = curvesInAxisUnits (*view, *e.engine);
    EXPECT_EQ (view->getNumReusedComputations(), reusedBefore + 1);
    ASSERT_EQ (again.size(), first.size());

    for (size_t k = 0; k < first.size(); ++k)
        for (size_t i = 0; i < first[k].size(); i += 97)
            ASSERT_TRUE (first[k][i].x == again[k][i].x && first[k][i].y == again[k][i].y) << "point " << i;

    // New bursts are new curves at once, engine running or not.
    view->t2Label.setText ("1", juce::sendNotificationSync);
    const auto shorter = curvesInAxisUnits (*view, *e.engine);
    EXPECT_EQ (view->getNumReusedComputations(), reusedBefore + 1);
    ASSERT_FALSE (shorter.empty());
    EXPECT_EQ ((int) shorter[0].size(), (int) std::lround (2.0 * e.engineRate));
}

TEST_F (DynamicsTab, EntriesTheEngineCannotHoldAreClampedOrRejected)
{
    auto& e = start (KQ_URI_GAIN);
    auto& engine = *e.engine;
    using Curves = analysis::DynamicsCurves;

    // Ranges: not a range is rejected (the labels return to the range in force); a step too
    // small for the engine is raised; levels beyond what it can play are held.
    struct RangeCase { const char* min; const char* max; const char* step; float expectedMin, expectedMax, expectedStep; };
    const RangeCase ranges[] = { { "-100", "-120", "1",     -100.0f, 0.0f, 1.0f },
                                 { "-100", "0",    "0",     -100.0f, 0.0f, 1.0f },
                                 { "-100", "0",    "-3",    -100.0f, 0.0f, 1.0f },
                                 { "-100", "0",    "1e-9",  -100.0f, 0.0f, 0.01f },
                                 { "-1e30", "1e30", "1",    Curves::lowestLevelDb, Curves::highestLevelDb, 1.0f },
                                 { "-60",  "-10",  "0.5",   -60.0f, -10.0f, 0.5f } };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (juce::String (r.min) + " … " + r.max + " step " + r.step);
        view->minLabel.setText (r.min, juce::dontSendNotification);
        view->maxLabel.setText (r.max, juce::dontSendNotification);
        view->stepLabel.setText (r.step, juce::sendNotificationSync);

        EXPECT_EQ (engine.dynamicResponseMin.load(), r.expectedMin);
        EXPECT_EQ (engine.dynamicResponseMax.load(), r.expectedMax);
        EXPECT_NEAR (engine.dynamicResponseStep.load(), r.expectedStep, 1.0e-6f);
        EXPECT_LE (engine.dynamicResponseSteps.load(), Curves::mostRampSteps);
        EXPECT_EQ (view->minLabel.getText().getFloatValue(), juce::String (engine.dynamicResponseMin.load(), 1).getFloatValue());
        EXPECT_EQ (view->maxLabel.getText().getFloatValue(), juce::String (engine.dynamicResponseMax.load(), 1).getFloatValue());
        EXPECT_EQ ((float) getAppProperties().getUserSettings()->getDoubleValue ("dynamicResponseMin"), engine.dynamicResponseMin.load());

        // Back to the default for the next case.
        engine.setDynamicResponseRange (-100.0f, 0.0f, 1.0f);
        view->minLabel.setText ("-100.0", juce::dontSendNotification);
        view->maxLabel.setText ("0.0", juce::dontSendNotification);
        view->stepLabel.setText ("1.0", juce::dontSendNotification);
    }

    // Bursts: a huge, a zero, a negative duration and absurd levels are held to the limits,
    // and the ring stays within one cycle of the longest bursts.
    showBursts();
    struct BurstCase { juce::Label* label; const char* text; float expected; bool isTime; int index; };
    const BurstCase bursts[] = { { &view->t1Label, "1e9",  Curves::longestBurstSeconds,  true,  0 },
                                 { &view->t2Label, "0",    Curves::shortestBurstSeconds, true,  1 },
                                 { &view->t3Label, "-5",   Curves::shortestBurstSeconds, true,  2 },
                                 { &view->dB1Label, "900", Curves::highestLevelDb,       false, 0 },
                                 { &view->dB2Label, "-1e9", Curves::lowestLevelDb,       false, 1 },
                                 { &view->dB3Label, "nonsense", 0.0f,                    false, 2 } };

    for (const auto& b : bursts)
    {
        SCOPED_TRACE (b.text);
        b.label->setText (b.text, juce::sendNotificationSync);
        const float inEngine = b.isTime ? engine.attackReleaseTimes[b.index].load() : engine.attackReleaseLevels[b.index].load();
        EXPECT_EQ (inEngine, b.expected);
        EXPECT_EQ (b.label->getText(), juce::String (b.expected, 2) + (b.isTime ? " s" : " dB"));
    }

    {
        const juce::ScopedLock sl (engine.signalLock);
        EXPECT_LE (engine.attackReleaseBuffer.getNumSamples(),
                   (int) ((3.0f * Curves::longestBurstSeconds + engine.preRollSeconds) * engine.sampleRate) + 1);
    }

    // The engine holds its own limits whoever calls it.
    engine.setDynamicResponseRange (-100.0f, 0.0f, 1.0e-12f);
    EXPECT_LE (engine.dynamicResponseSteps.load(), Curves::mostRampSteps);
    engine.setDynamicResponseRange (0.0f, -100.0f, 1.0f);
    EXPECT_EQ (engine.dynamicResponseMax.load(), 0.0f);
}

TEST_F (DynamicsTab, StoredEntriesTheEngineCannotHoldAreHeldWhenAnEngineIsMade)
{
    // A hand-edited settings file: an engine made from it must not try to allocate for them.
    using Curves = analysis::DynamicsCurves;
    ReferenceEngine reference (KQ_URI_GAIN);
    ASSERT_TRUE (reference.isValid()) << reference.error;

    struct Case { const char* min; const char* max; const char* step; float expectedMin, expectedMax; int mostSteps; };
    const Case cases[] = { { "-100", "0", "1e-9", -100.0f, 0.0f, Curves::mostRampSteps },
                           { "0", "-100", "1",    -100.0f, 0.0f, 101 },     // not a range: the defaults
                           { "-1e30", "0", "1",   Curves::lowestLevelDb, 0.0f, 201 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.min) + " … " + c.max + " step " + c.step);
        juce::PropertySet stored;
        stored.setValue ("dynamicResponseMin", c.min);
        stored.setValue ("dynamicResponseMax", c.max);
        stored.setValue ("dynamicResponseStep", c.step);
        stored.setValue ("att_rel_t1", "1e9");
        stored.setValue ("att_rel_t2", "-4");
        stored.setValue ("att_rel_dB1", "1e6");

        AudioThread engine (reference.plugin.get(), 44100.0f, 16384, &stored);
        EXPECT_EQ (engine.dynamicResponseMin.load(), c.expectedMin);
        EXPECT_EQ (engine.dynamicResponseMax.load(), c.expectedMax);
        EXPECT_LE (engine.dynamicResponseSteps.load(), c.mostSteps);
        EXPECT_LE (engine.dynamicResponseLeft.size(), (size_t) c.mostSteps);
        EXPECT_EQ (engine.attackReleaseTimes[0].load(), Curves::longestBurstSeconds);
        EXPECT_EQ (engine.attackReleaseTimes[1].load(), 0.0f);
        EXPECT_EQ (engine.attackReleaseLevels[0].load(), Curves::highestLevelDb);
        EXPECT_LE (engine.attackReleaseBuffer.getNumSamples(), (int) ((Curves::longestBurstSeconds + 1.0f + 2.0f) * 44100.0f) + 1);
    }
}

TEST_F (DynamicsTab, TextExportEqualsTheMeasurersCurveFile)
{
    struct Case { const char* uri; const char* analysis; bool bursts; };
    const Case cases[] = { { KQ_URI_TANH, "dynamics-ramp", false }, { KQ_URI_GAIN, "attack-release", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.analysis);
        TearDown();
        SetUp();

        const auto run = MeasureRun::run ({ "--plugin", c.uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                            "--analysis", c.analysis });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        auto& e = start (c.uri);

        if (c.bursts)
        {
            // Each burst cycle meets the block-periodic sine at another phase, so the ring
            // must be read in its first cycle, as the measurer reads it: at the real-time pace
            // the next cycle reaches the first burst only seconds after the first is complete.
            e.engine->speed = 1;
            showBursts();
        }

        ASSERT_TRUE (c.bursts ? burstsComplete (*e.engine) : rampComplete (*e.engine));
        e.engine->stopThread (5000);

        std::vector<ExportedGraph> exported;
        ASSERT_TRUE (MeasureRun::parseGraphs (Exporter::formatCurves (*view), exported));
        ASSERT_EQ (exported.size(), run.graphs.size());
        ASSERT_EQ (exported.size(), 2u);

        for (size_t g = 0; g < exported.size(); ++g)
        {
            EXPECT_EQ (exported[g].header, run.graphs[g].header);
            ASSERT_EQ (exported[g].points.size(), run.graphs[g].points.size());

            for (size_t i = 0; i < exported[g].points.size(); ++i)
            {
                ASSERT_NEAR (exported[g].points[i].first, run.graphs[g].points[i].first, 1.0e-4) << "point " << i;
                ASSERT_NEAR (exported[g].points[i].second, run.graphs[g].points[i].second, 1.0e-4) << "point " << i;
            }
        }
    }
}

//==============================================================================
namespace
{
    class DynamicsWindow : public ViewInWindowTest<DynamicsComponent>
    {
    protected:
        DynamicsWindow() : ViewInWindowTest ("Klanquist dynamics") {}

        void SetUp() override
        {
            forgetStoredRangeAndBursts();
            ViewInWindowTest::SetUp();
        }
    };

    /** Share of the columns where the colour covers a pixel within three rows of the level
        `offsetDb` above the unity line, on the default −100 … 0 dB axes. */
    double coverageAlongLine (const juce::Image& shot, juce::Point<int> origin, juce::Rectangle<int> area,
                              const std::function<bool (juce::Colour)>& isCurve, double (*outputDb) (double))
    {
        int found = 0, columns = 0;

        for (int px = area.getX() + 10; px < area.getRight() - 10; px += 3)
        {
            const double input = -100.0 + 100.0 * (px - area.getX()) / area.getWidth();
            const double output = outputDb (input);

            if (output < -100.0 || output > 0.0)
                continue;

            const int row = area.getY() + (int) std::lround (-output / 100.0 * area.getHeight());
            ++columns;
            found += CurvePixels::columnShows (shot, origin.x + px, origin.y + row, isCurve) ? 1 : 0;
        }

        return columns > 0 ? (double) found / columns : 0.0;
    }

    /** A pixel at least 40 % of the way from the background to the colour. */
    std::function<bool (juce::Colour)> showing (juce::Colour colour)   { return CurvePixels::showing (colour, backgroundColour); }

    /** Slot 2's two channels coincide and OpenGL may blend their smoothed lines into a mixture
        of its two colours: a pixel well off the background that is neither grid, nor slot 1,
        nor the yellow unity line. */
    bool showingSlotTwo (juce::Colour pixel)
    {
        return ! CurvePixels::similar (pixel, backgroundColour, 60) && ! CurvePixels::similar (pixel, gridColour, 40)
                && ! CurvePixels::similar (pixel, leftGraphColour, 60) && ! CurvePixels::similar (pixel, juce::Colour (0xffffff00), 80)
                && (pixel.getRed() > 120 || pixel.getBlue() > 180);
    }
}

TEST_P (DynamicsWindow, LevelCurvesOfBothSlotsAreOnTheScreen)
{
    const bool openGL = GetParam();

    // Slot 1: the mono gain at −6 dB, a line 6 dB under the unity line; slot 2: tanh.
    for (auto [uri, gain, slot] : { std::tuple<const char*, double, int> { KQ_URI_MONO_GAIN, -6.0, 1 },
                                    std::tuple<const char*, double, int> { KQ_URI_TANH, 0.0, 2 } })
    {
        engines.push_back (std::make_unique<ReferenceEngine> (uri, gain));
        ASSERT_TRUE (engines.back()->isValid()) << engines.back()->error;
        ASSERT_TRUE (engines.back()->startFor (*view, slot));
    }

    for (auto& e : engines)
        ASSERT_TRUE (rampComplete (*e->engine));

    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto name = juce::String ("dynamics-") + (openGL ? "opengl" : "software");
    const auto area = view->graphArea;
    auto lower = [] (double in) { return in - 6.0; };
    auto unity = [] (double in) { return in; };

    double onLine = 0.0, onUnity = 1.0, tanhShown = 0.0;
    auto shot = ViewWindow::screenshotUntil (folder.getChildFile (name + ".png"), [&] (const juce::Image& image)
    {
        const auto origin = view->getScreenPosition();
        onLine = coverageAlongLine (image, origin, area, showing (leftGraphColour), lower);
        onUnity = coverageAlongLine (image, origin, area, showing (leftGraphColour), unity);
        tanhShown = coverageAlongLine (image, origin, area, showingSlotTwo, tanhLevelDb);
        return onLine >= 0.9 && tanhShown >= 0.9;
    }, 30000);

    ASSERT_TRUE (shot.isValid()) << "ImageMagick's import took no screenshot";

    EXPECT_GT (onLine, 0.9) << "slot 1's level 6 dB under its input";
    EXPECT_LT (onUnity, 0.05) << "slot 1's colour on the unity line";
    EXPECT_GT (tanhShown, 0.9) << "slot 2's tanh";

    // The view's own painting: the yellow unity line runs corner to corner behind the curves.
    const auto origin = view->getScreenPosition();
    int yellow = 0;

    for (int i = 20; i < 80; ++i)
    {
        const int px = area.getX() + area.getWidth() * i / 100, py = area.getY() + area.getHeight() * (100 - i) / 100;

        for (int dy = -2; dy <= 2; ++dy)
            if (CurvePixels::similar (shot.getPixelAt (origin.x + px, origin.y + py + dy), juce::Colour (0xffffff00), 60))
            {
                ++yellow;
                break;
            }
    }

    EXPECT_GT (yellow, 20) << "dashes of the unity line";

    auto exported = Exporter::createScreenshot (*view, view->getHeight(), *view);
    Exporter::writePng (exported, folder.getChildFile (name + "-export.png"));
    EXPECT_GT (coverageAlongLine (exported, {}, area, showing (leftGraphColour), lower), 0.9);

    // Att/Rel: 1, 2 and 1 s of bursts at −20, 0 and −20 dB through −6 dB, on an axis of ±1.1
    // times the middle burst. Slot 1's band fills ±0.5 in the middle second and only ±0.05
    // before and after it. Slot 2 goes, so that its louder bursts do not cover slot 1's.
    view->setSecondSlotThread (nullptr);
    view->modeSwitch->setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (view->t1Label.isVisible());
    ASSERT_TRUE (burstsComplete (*engines[0]->engine));

    auto share = [&] (const juce::Image& image, juce::Point<int> origin, double fromSeconds, double toSeconds, double level)
    {
        int found = 0, columns = 0;
        const int row = area.getY() + (int) std::lround ((1.0 - level / 1.1) * 0.5 * area.getHeight());

        for (int px = area.getX() + (int) (area.getWidth() * fromSeconds / 4.0) + 5;
             px < area.getX() + (int) (area.getWidth() * toSeconds / 4.0) - 5; px += 2)
        {
            ++columns;
            found += showing (leftGraphColour) (image.getPixelAt (origin.x + px, origin.y + row)) ? 1 : 0;
        }

        return columns > 0 ? (double) found / columns : 0.0;
    };

    double inMiddle = 0.0, aboveMiddle = 1.0, inFirst = 1.0;
    shot = ViewWindow::screenshotUntil (folder.getChildFile (name + "-bursts.png"), [&] (const juce::Image& image)
    {
        const auto o = view->getScreenPosition();
        inMiddle = share (image, o, 1.2, 2.8, 0.35);
        aboveMiddle = share (image, o, 1.2, 2.8, 0.7);
        inFirst = share (image, o, 0.2, 0.8, 0.35);
        return inMiddle >= 0.9 && aboveMiddle <= 0.05 && inFirst <= 0.05;
    }, 30000);

    ASSERT_TRUE (shot.isValid());

    EXPECT_GT (inMiddle, 0.9) << "the middle burst at half scale";
    EXPECT_LT (aboveMiddle, 0.05) << "nothing of slot 1 above the middle burst's amplitude";
    EXPECT_LT (inFirst, 0.05) << "the first burst 20 dB lower";
}

INSTANTIATE_TEST_SUITE_P (Renderers, DynamicsWindow, ::testing::Values (true, false), DynamicsWindow::rendererName);
