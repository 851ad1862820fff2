// The performance tab on live engines hosting the reference plug-ins: the processing-time
// curve of a plug-in whose cost grows with the buffer, one time range that holds every path
// (the hardware path's too), allocations per block for a plug-in that allocates in every
// call and for one that never does, and the curves on a real screen with OpenGL and in
// software.
#include <gtest/gtest.h>

#include "tests/views/CurvePixels.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/TabTestSupport.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "app/AppGlobals.h"
#include "engine/AllocationCounter.h"
#include "render/OpenGLGraph.h"
#include "views/PerformanceComponent.h"

#include <algorithm>

using TabTestSupport::pollUntil;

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
    ASSERT_TRUE (AllocationCounter::isAvailable());
    auto& allocating = start (KQ_URI_ALLOCATING, 1);
    auto& thru = start (KQ_URI_THRU, 2);
    ASSERT_TRUE (allocating.isValid() && thru.isValid());
    ASSERT_TRUE (waitForSeries (*allocating.engine, 1));
    ASSERT_TRUE (waitForSeries (*thru.engine, 1));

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
    class PerformanceTabWindow : public ::testing::TestWithParam<bool>
    {
    protected:
        void SetUp() override
        {
            uiScale = 1.0f;
            view = std::make_unique<PerformanceComponent>();
            view->setSize (1000, 750);
            view->setUseOpenGL (GetParam());

            window = std::make_unique<juce::DocumentWindow> ("Klanquist performance view", backgroundColour, 0);
            window->setUsingNativeTitleBar (true);
            window->setContentNonOwned (view.get(), true);
            window->setTopLeftPosition (20, 40);
            window->setVisible (true);
        }

        void TearDown() override
        {
            window.reset();
            view.reset();
            engines.clear();
        }

        std::unique_ptr<PerformanceComponent> view;
        std::unique_ptr<juce::DocumentWindow> window;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
    };

    std::string rendererName (const ::testing::TestParamInfo<bool>& info)   { return info.param ? "OpenGL" : "Software"; }
}

TEST_P (PerformanceTabWindow, TheScreenShowsSlotOnesRisingCurve)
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

    // Where slot 1's colour is in each tenth of the plot's width: the lowest row in the
    // leftmost tenth, the highest in the rightmost.
    struct Found { int columns = 0; int lowestY = 0; int highestY = 1 << 30; };

    auto look = [&] (const juce::Image& shot, int x0, int x1)
    {
        Found f;
        const auto origin = view->getScreenPosition();
        const auto button = view->storeButton.getBounds().expanded (2);   // its outline is light too

        for (int x = x0; x < x1; ++x)
        {
            bool inColumn = false;

            for (int y = area.getY() + 1; y < area.getBottom(); ++y)
            {
                if (button.contains (x, y))
                    continue;

                if (CurvePixels::coverage (shot.getPixelAt (origin.x + x, origin.y + y), backgroundColour, leftGraphColour) >= 0.6)
                {
                    inColumn = true;
                    f.lowestY = juce::jmax (f.lowestY, y);
                    f.highestY = juce::jmin (f.highestY, y);
                }
            }

            f.columns += inColumn ? 1 : 0;
        }

        return f;
    };

    juce::Image shot;
    Found left, right, all;
    const int tenth = area.getWidth() / 10;

    ASSERT_TRUE (pollUntil ([&]
    {
        shot = TabTestSupport::screenshot (file);

        if (! shot.isValid())
            return false;

        all = look (shot, area.getX() + 2, area.getRight() - 2);
        return all.columns > (area.getWidth() - 4) * 9 / 10;
    }, 60000.0)) << "columns with slot 1's colour: " << all.columns << " of " << area.getWidth() - 4;

    TabTestSupport::saveComponentArea (shot, *view, file);

    left = look (shot, area.getX() + 2, area.getX() + tenth);
    right = look (shot, area.getRight() - tenth, area.getRight() - 2);
    EXPECT_GT (left.columns, 0);
    EXPECT_GT (right.columns, 0);

    // Rising: the right end lies well above the left end on the screen.
    EXPECT_LT (right.highestY, left.highestY - area.getHeight() / 3);

    EXPECT_EQ (view->allocationLabels[0].getText(), "Slot 1 - Allocations per block: 0");
    EXPECT_EQ (view->allocationLabels[1].getText(), "Slot 2 - Allocations per block: 1");
}

INSTANTIATE_TEST_SUITE_P (Renderers, PerformanceTabWindow, ::testing::Values (true, false), rendererName);
