// The performance tab's real-time figures in the real window, OpenGL on: the reference
// pass-through in slot 1 and a fixture that locks a mutex in every call in slot 2. Slot 2's
// lock count appears in red with the function in its tooltip, slot 1's figures stay in its
// curve colour, and the red is on the screen.
#include <gtest/gtest.h>

#include "tests/views/ViewEngines.h"
#include "tests/views/ViewWindowFixture.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "engine/RealtimeCallCounter.h"
#include "views/PerformanceComponent.h"

#include "RealtimeFixturePaths.h"

namespace
{
    /** A LADSPA fixture measured by an engine made the way the program makes one. */
    using LadspaEngine = ViewEngines::PluginFileEngine<juce::LADSPAPluginFormat>;

    /** Pixels of a screenshot inside an area (screen coordinates) that are plainly red. */
    int countRedPixels (const juce::Image& shot, juce::Rectangle<int> area)
    {
        int red = 0;
        area = area.getIntersection (shot.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                red += c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90 ? 1 : 0;
            }
        }

        return red;
    }
}

TEST (PerformanceTabRealtime, TheMutexFixturesLockCountIsRedOnTheScreenAndNamesItsFunction)
{
    if (! RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "this build does not interpose the C library's functions (sanitizer build)";

    ViewInWindow<PerformanceComponent> shown;
    shown.show ("Klanquist performance view", true);
    auto& view = *shown.view;

    auto thru = std::make_unique<ReferenceEngine> (KQ_URI_THRU);
    ASSERT_TRUE (thru->isValid()) << thru->error;
    auto mutex = std::make_unique<LadspaEngine> (KLANQUIST_REALTIME_MUTEX_FILE);
    ASSERT_NE (mutex->engine, nullptr);

    view.setFirstSlotThread (thru->engine);
    view.setSecondSlotThread (mutex->engine);
    thru->engine->startThread();
    mutex->engine->startThread();
    view.applyModeToThreads();

    using P = PerformanceComponent;
    auto& locks2 = view.realtimeLabels[1][P::locksFigure];
    auto& locks1 = view.realtimeLabels[0][P::locksFigure];

    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        view.refreshFromEngines();
        return thru->engine->realtimeAuditsCompleted.load() > 0 && mutex->engine->realtimeAuditsCompleted.load() > 0
            && locks2.getText() == "Locks: 1" && locks1.getText() == "Locks: 0";
    }, 60000)) << locks1.getText() << " | " << locks2.getText();

    const auto red = juce::Colours::red;
    EXPECT_EQ (locks2.findColour (juce::Label::textColourId), red);
    EXPECT_EQ (locks2.getTooltip(), "pthread_mutex_lock");

    // No other count of either slot is flagged: the mutex is the fixture's only fault. (The
    // denormal slowdown and the worst case are times, which another program's load on this
    // machine may push over their limits.)
    for (int slot = 0; slot < 2; ++slot)
        for (int figure = 0; figure < P::numRealtimeFigures; ++figure)
            if (! (slot == 1 && figure == P::locksFigure) && figure != P::denormalFigure && figure != P::worstCaseFigure)
                EXPECT_NE (view.realtimeLabels[slot][figure].findColour (juce::Label::textColourId), red)
                    << view.realtimeLabels[slot][figure].getText();

    // Still figures for the picture.
    thru->engine->stopThread (5000);
    mutex->engine->stopThread (5000);
    view.refreshFromEngines();
    view.repaint();

    const auto file = ViewWindow::screenshotFile ("performance-realtime-mutex.png");
    const auto shot = ViewWindow::screenshotUntil (file, [&] (const juce::Image& image)
    {
        return countRedPixels (image, locks2.getScreenBounds()) > 10;
    }, 30000);

    ASSERT_TRUE (shot.isValid());
    ViewWindow::saveComponentArea (shot, view, file);
    EXPECT_GT (countRedPixels (shot, locks2.getScreenBounds()), 10);
    EXPECT_EQ (countRedPixels (shot, locks1.getScreenBounds()), 0);

    shown.close();
    thru.reset();
    mutex.reset();
}
