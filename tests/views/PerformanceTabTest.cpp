// The performance tab on live engines hosting the reference plug-ins: the processing-time
// curve of a plug-in whose cost grows with the buffer, one time range that holds every path
// (the hardware path's too), allocations per block for a plug-in that allocates in every
// call and for one that never does, and the curves on a real screen with OpenGL and in
// software.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewWindowFixture.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "app/AppGlobals.h"
#include "engine/AllocationCounter.h"
#include "render/OpenGLGraph.h"
#include "views/PerformanceComponent.h"

#include <algorithm>
#include <cmath>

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
    /** Hands a reference engine to the view and starts it in the view's mode (the
        performance series produces no ordinary output block to wait for). */
    std::unique_ptr<ReferenceEngine> startSeries (PerformanceComponent& view, const char* uri, int slot)
    {
        auto e = std::make_unique<ReferenceEngine> (uri);

        if (! e->isValid())
            return e;

        if (slot == 1)      view.setFirstSlotThread (e->engine);
        else if (slot == 2) view.setSecondSlotThread (e->engine);
        else                view.setHardwareThread (e->engine);

        e->engine->startThread();
        view.applyModeToThreads();
        return e;
    }

    bool waitForSeries (AudioThread& engine, int series = 2)
    {
        const auto start = engine.performanceSeriesCompleted.load();
        return pollUntil ([&] { return engine.performanceSeriesCompleted.load() >= start + series; });
    }

    /** The view's curve for one engine: (normalised x, y) pairs. */
    std::vector<juce::Point<float>> curveOf (PerformanceComponent& view, AudioThread& engine)
    {
        const juce::ScopedLock sl (curveComputationLock);
        int numCurves = 0;
        const auto& curves = view.calculateCurves (numCurves, &engine);
        return numCurves == 1 ? curves[0] : std::vector<juce::Point<float>>();
    }

    /** Median of 20 consecutive values from `from`: one delayed call cannot decide. */
    float medianOf (std::vector<float> values, int from)
    {
        std::vector<float> part (values.begin() + from, values.begin() + from + 20);
        std::nth_element (part.begin(), part.begin() + 10, part.end());
        return part[10];
    }

    class PerformanceTab : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            uiScale = 1.0f;
            view = std::make_unique<PerformanceComponent>();
            view->setSize (1000, 750);
        }

        void TearDown() override
        {
            view.reset();
            engines.clear();
        }

        ReferenceEngine& start (const char* uri, int slot)
        {
            engines.push_back (startSeries (*view, uri, slot));
            EXPECT_TRUE (engines.back()->isValid()) << engines.back()->error;
            return *engines.back();
        }

        std::unique_ptr<PerformanceComponent> view;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
    };
}

//==============================================================================
TEST_F (PerformanceTab, BlockCostCurveRisesWithTheBufferSizeAndNoTimeIsZero)
{
    auto& cost = start (KQ_URI_BLOCK_COST, 1);
    ASSERT_TRUE (cost.isValid());
    ASSERT_TRUE (waitForSeries (*cost.engine));
    cost.engine->stopThread (5000);

    {
        const juce::ScopedLock sl (cost.engine->resultLock);

        for (int i = 0; i < 200; ++i)
            EXPECT_GT (cost.engine->performanceTimes[i], 0.0) << "buffer " << i;
    }

    const auto curve = curveOf (*view, *cost.engine);
    ASSERT_EQ (curve.size(), 200u);
    std::vector<float> times;

    for (auto p : curve)
    {
        float x = p.x, y = p.y;
        view->toAxisValues (x, y);
        times.push_back (y);
    }

    // 64 dependent multiply-adds per sample: the largest buffers (about 16000 samples) take
    // far longer than the smallest (about 80), on any machine.
    EXPECT_GT (medianOf (times, 180), 4.0f * medianOf (times, 0));

    // The horizontal axis runs from one chunk to the block size.
    float left = -1.0f, right = 1.0f, unused = 0.0f;
    view->toAxisValues (left, unused);
    view->toAxisValues (right, unused);
    EXPECT_FLOAT_EQ (left, (float) (ReferenceEngine::blockSize / 200));
    EXPECT_FLOAT_EQ (right, (float) ReferenceEngine::blockSize);
}

TEST_F (PerformanceTab, EveryPathIsDrawnInsideTheSharedRangeTheHardwarePathIncluded)
{
    // A cheap plug-in in slot 1 and a costly one on the hardware path: the costly one's
    // times must lie inside the range the curves share, not above its top.
    auto& cheap = start (KQ_URI_THRU, 1);
    auto& costly = start (KQ_URI_BLOCK_COST, 3);
    ASSERT_TRUE (cheap.isValid() && costly.isValid());
    ASSERT_TRUE (waitForSeries (*cheap.engine));
    ASSERT_TRUE (waitForSeries (*costly.engine));
    cheap.engine->stopThread (5000);
    costly.engine->stopThread (5000);

    for (auto* engine : { cheap.engine.get(), costly.engine.get() })
    {
        const auto curve = curveOf (*view, *engine);
        ASSERT_EQ (curve.size(), 200u);

        for (auto p : curve)
        {
            EXPECT_GE (p.y, -1.0f);
            EXPECT_LE (p.y, 1.0f);
        }
    }

    // And the axes say the same: the top label is above the costliest time.
    float x = 1.0f, top = 1.0f;
    view->toAxisValues (x, top);
    const juce::ScopedLock sl (costly.engine->resultLock);
    EXPECT_GE (top, *std::max_element (costly.engine->performanceTimes, costly.engine->performanceTimes + 200));
}

TEST_F (PerformanceTab, AllocationsPerBlockReadOneForTheAllocatingPluginAndNoneForThePassThrough)
{
    auto& allocating = start (KQ_URI_ALLOCATING, 1);
    auto& thru = start (KQ_URI_THRU, 2);
    ASSERT_TRUE (allocating.isValid() && thru.isValid());
    ASSERT_TRUE (waitForSeries (*allocating.engine, 1));
    ASSERT_TRUE (waitForSeries (*thru.engine, 1));

    if (! AllocationCounter::isAvailable())
    {
        // A sanitizer build owns malloc: the tab says it cannot count rather than 0.
        view->refreshFromEngines();
        EXPECT_EQ (view->allocationLabels[0].getText(), "Slot 1 - Allocations per block: unavailable");
        return;
    }

    ASSERT_TRUE (pollUntil ([&]
    {
        view->refreshFromEngines();
        return view->allocationLabels[0].getText().endsWith ("Allocations per block: 1")
            && view->allocationLabels[1].getText().endsWith ("Allocations per block: 0");
    }, 30000.0)) << view->allocationLabels[0].getText() << " | " << view->allocationLabels[1].getText();

    EXPECT_TRUE (view->allocationLabels[0].isVisible());
    EXPECT_TRUE (view->allocationLabels[1].isVisible());

    // Unloading slot 2 hides its reading.
    view->setSecondSlotThread ({});
    view->refreshFromEngines();
    EXPECT_FALSE (view->allocationLabels[1].isVisible());
}

//==============================================================================
namespace
{
    class PerformanceTabWindow : public ViewInWindowTest<PerformanceComponent>
    {
    protected:
        PerformanceTabWindow() : ViewInWindowTest ("Klanquist performance view") {}
    };
}

TEST_P (PerformanceTabWindow, TheScreenShowsSlotOnesCurveThroughItsTimes)
{
    const bool openGL = GetParam();
    engines.push_back (startSeries (*view, KQ_URI_BLOCK_COST, 1));
    engines.push_back (startSeries (*view, KQ_URI_ALLOCATING, 2));

    for (auto& e : engines)
        ASSERT_TRUE (e->isValid()) << e->error;

    ASSERT_TRUE (waitForSeries (*engines[0]->engine));
    ASSERT_TRUE (waitForSeries (*engines[1]->engine, 1));

    // Still times: the picture must not change between the screenshot and the check.
    for (auto& e : engines)
        e->engine->stopThread (5000);

    view->refreshFromEngines();
    view->repaint();

    const auto area = view->graphArea;
    const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("performance-analysis-") + (openGL ? "opengl" : "software") + ".png");

    // Where each of slot 1's 200 times must be drawn, worked out here from the engines' raw
    // times: both slots share one range, 10 % of its span added above and below (not below 0).
    std::vector<juce::Point<int>> expected, slot2;
    {
        std::vector<double> times[2];

        for (int e = 0; e < 2; ++e)
        {
            const juce::ScopedLock sl (engines[(size_t) e]->engine->resultLock);
            times[e].assign (engines[(size_t) e]->engine->performanceTimes, engines[(size_t) e]->engine->performanceTimes + 200);
        }

        double lo = 1.0e9, hi = 0.0;

        for (auto& t : times)
            for (auto v : t)
            {
                lo = std::min (lo, v);
                hi = std::max (hi, v);
            }

        const double bottom = std::max (0.0, lo - 0.1 * (hi - lo)), top = hi + 0.1 * (hi - lo);

        for (int i = 0; i < 200; ++i)
        {
            const int x = area.getX() + (int) std::lround (area.getWidth() * i / 199.0);
            auto yOf = [&] (double t) { return area.getY() + (int) std::lround (area.getHeight() * (1.0 - (t - bottom) / (top - bottom))); };
            expected.push_back ({ x, yOf (times[0][(size_t) i]) });
            slot2.push_back ({ x, yOf (times[1][(size_t) i]) });
        }
    }

    // Points where slot 2's curve lies over slot 1's cannot tell the two apart.
    auto shareOfPointsDrawn = [&] (const juce::Image& shot)
    {
        const auto origin = view->getScreenPosition();
        int checked = 0, found = 0;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto p = expected[i];

            if (std::abs (p.y - slot2[i].y) <= 8 || p.x <= area.getX() + 1 || p.x >= area.getRight() - 1)
                continue;

            ++checked;
            bool hit = false;

            for (int dx = -3; dx <= 3 && ! hit; ++dx)
                for (int dy = -3; dy <= 3 && ! hit; ++dy)
                    hit = CurvePixels::coverage (shot.getPixelAt (origin.x + p.x + dx, origin.y + p.y + dy), backgroundColour, leftGraphColour) >= 0.5;

            found += hit ? 1 : 0;
        }

        return std::make_pair (checked, found);
    };

    juce::Image shot;
    std::pair<int, int> result;

    ASSERT_TRUE (pollUntil ([&]
    {
        shot = ViewWindow::screenshot (file);

        if (! shot.isValid())
            return false;

        result = shareOfPointsDrawn (shot);
        return result.first > 0 && result.second >= result.first * 9 / 10;
    }, 60000)) << "points of slot 1 found on the screen: " << result.second << " of " << result.first;

    ViewWindow::saveComponentArea (shot, *view, file);
    EXPECT_GT (result.first, 100) << "too few points apart from slot 2's curve to judge";

    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (view->allocationLabels[0].getText(), "Slot 1 - Allocations per block: 0");
        EXPECT_EQ (view->allocationLabels[1].getText(), "Slot 2 - Allocations per block: 1");
    }
}

INSTANTIATE_TEST_SUITE_P (Renderers, PerformanceTabWindow, ::testing::Values (true, false), PerformanceTabWindow::rendererName);
