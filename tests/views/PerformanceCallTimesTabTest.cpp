// The performance tab's call-time display in the real window, OpenGL on: a fixture that sleeps
// 2 ms in one call of every 100 in slot 1, the "Call times" toggle clicked. The exported curves
// hold per block size the median, p99 and max time of one call and the budget: the max shows
// the sleep, the median (a call that does nothing) lies far below it, and the budget is block
// size / sample rate. On the screen, the budget line runs where the axes put it.
#include <gtest/gtest.h>

#include "tests/views/ViewEngines.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/views/WindowTestHelpers.h"
#include "app/Exporter.h"
#include "render/OpenGLGraph.h"
#include "analysis/AnalysisMode.h"
#include "views/PerformanceComponent.h"

#include "RealtimeFixture.h"
#include "RealtimeFixturePaths.h"

#include <map>

namespace
{
    /** A LADSPA fixture measured by an engine made the way the program makes one. */
    using LadspaEngine = ViewEngines::PluginFileEngine<juce::LADSPAPluginFormat>;

    /** The curves of an export by header ("Graph #0 from AudioThread1"), as (x, y) points. */
    std::map<juce::String, std::vector<juce::Point<double>>> parseExport (const juce::String& text)
    {
        std::map<juce::String, std::vector<juce::Point<double>>> curves;
        juce::String header;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            if (line.startsWith ("Graph #"))
                header = line.trim();
            else if (line.trim().isNotEmpty())
                curves[header].push_back ({ line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(),
                                            line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue() });
        }

        return curves;
    }

    /** True when a pixel near (x, y) of the screenshot (within `rows` rows) has about this colour. */
    bool colourNear (const juce::Image& shot, int x, int y, int rows, juce::Colour colour)
    {
        for (int dy = -rows; dy <= rows; ++dy)
        {
            if (! shot.getBounds().contains (x, y + dy))
                continue;

            const auto c = shot.getPixelAt (x, y + dy);

            if (std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                  + std::abs (c.getBlue() - colour.getBlue()) < 60)
                return true;
        }

        return false;
    }
}

TEST (PerformanceTabCallTimes, TheSleepFixturesMaxShowsTheSleepFarAboveTheMedianAgainstTheBudget)
{
    WindowTest::parkRealPointer();
    ViewInWindow<PerformanceComponent> shown;
    shown.show ("Klanquist performance view", true);
    auto& view = *shown.view;
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view.isShowing(); }, 20000));

    auto sleeper = std::make_unique<LadspaEngine> (KLANQUIST_REALTIME_SLEEP_FILE);
    ASSERT_NE (sleeper->engine, nullptr);
    view.setFirstSlotThread (sleeper->engine);
    sleeper->engine->startThread();
    view.applyModeToThreads();

    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        view.refreshFromEngines();
        return sleeper->engine->realtimeAuditsCompleted.load() > 0;
    }, 120000)) << "no audit finished";

    // Still figures from here on: the curves and the picture agree.
    sleeper->engine->stopThread (5000);

    ASSERT_FALSE (view.showsCallTimes());
    ASSERT_TRUE (view.callTimesToggle.isShowing());
    ASSERT_TRUE (WindowTest::clickWithRealPointer (view.callTimesToggle));
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return view.showsCallTimes(); }, 20000)) << "the click did not switch the display";

    const auto curves = parseExport (Exporter::formatCurves (view));
    using P = PerformanceComponent;
    auto curve = [&] (int index) { return curves.count ("Graph #" + juce::String (index) + " from AudioThread1") > 0
                                              ? curves.at ("Graph #" + juce::String (index) + " from AudioThread1")
                                              : std::vector<juce::Point<double>>(); };
    const auto median = curve (P::medianCurve), p99 = curve (P::p99Curve), max = curve (P::maxCurve), budget = curve (P::budgetCurve);
    ASSERT_EQ (curves.size(), (size_t) P::numCallTimeCurves);
    ASSERT_FALSE (median.empty());

    const double rate = ReferenceEngine::sampleRate;
    double longest = 0.0;

    for (size_t i = 0; i < median.size(); ++i)
    {
        const double size = median[i].x;
        SCOPED_TRACE (size);
        ASSERT_GT (size, 0.0);
        ASSERT_LE (size, ReferenceEngine::blockSize);

        for (const auto* c : { &p99, &max, &budget })
        {
            ASSERT_EQ (c->size(), median.size());
            EXPECT_NEAR ((*c)[i].x, size, 1.0e-3);
        }

        // The budget is the time the block's samples last at the rate.
        EXPECT_NEAR (budget[i].y, 1000.0 * size / rate, 1.0e-3);
        EXPECT_LE (median[i].y, p99[i].y + 1.0e-4);
        EXPECT_LE (p99[i].y, max[i].y + 1.0e-4);

        // A call that does nothing takes a tiny part of the sleep.
        EXPECT_LT (median[i].y, 0.1 * KQ_REALTIME_SLEEP_MS);
        longest = std::max (longest, max[i].y);
    }

    // Every hundredth call sleeps: the sizes with a hundred calls or more each caught one.
    EXPECT_GE (longest, (double) KQ_REALTIME_SLEEP_MS);
    EXPECT_GE (max.front().y, (double) KQ_REALTIME_SLEEP_MS) << "the smallest size has the most calls";

    // On the screen: the budget line, half-way between its last two points, where the axes put it.
    ASSERT_GE (budget.size(), (size_t) 2);
    const auto axes = view.getCallTimeAxes();
    const auto area = view.graphArea.toFloat();
    const double midSize = 0.5 * (budget[budget.size() - 2].x + budget.back().x);
    const auto origin = view.getScreenPosition();
    const int px = origin.x + (int) std::lround (axes.xValueToPixel (midSize, area.getX(), area.getWidth()));
    // The curve is a straight segment between its points on the screen (the time axis is
    // logarithmic): half-way between the two points' pixels, each budget = size / rate.
    auto budgetPixel = [&] (double size) { return axes.yValueToPixel (1000.0 * size / rate, area.getY(), area.getHeight()); };
    const int py = origin.y + (int) std::lround (0.5 * (budgetPixel (budget[budget.size() - 2].x) + budgetPixel (budget.back().x)));
    const auto budgetColour = OpenGLGraph::colourForCurve (0, P::budgetCurve, AnalysisMode::performance);

    view.repaint();
    const auto file = ViewWindow::screenshotFile ("performance-call-times-sleep.png");
    const auto shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& image)
    {
        return colourNear (image, px, py, 3, budgetColour);
    }, 30000);

    ASSERT_TRUE (shot.isValid());
    ViewWindow::saveComponentArea (shot, view, file);
    EXPECT_TRUE (colourNear (shot, px, py, 3, budgetColour)) << "no budget line at " << px << ", " << py;

    shown.close();
    sleeper.reset();
}
