// Many load/unload cycles through both slots. Run it in an AddressSanitizer build to see leaks
// (README: "Leak check").
#include <gtest/gtest.h>
#include "tests/app/GuiTestSupport.h"
#include "app/MainContentComponent.h"
#include "engine/AudioThread.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"

// Only the test's own AddressSanitizer leak check can tell a leak; the test itself checks that
// every cycle fills and empties both slots and that no warning box is raised.
TEST (LoadUnloadSoak, TwoHundredCyclesThroughBothSlots)
{
    resetSettings();
    std::vector<juce::String> warnings;
    // Warning boxes are collected here instead of shown, so a failed load or unload leaves a line
    // to report rather than blocking the loop.
    warningBoxHook = [&] (const juce::String& t, const juce::String& m) { warnings.push_back (t + ": " + m); };

    {
        MainContentComponent main;
        auto ladspa = main.findPluginsInFile (KLANQUIST_REFERENCE_LADSPA_FILE);
        auto lv2 = main.findPluginsInFile (KLANQUIST_REFERENCE_LV2_BUNDLE);
        ASSERT_FALSE (ladspa.isEmpty());
        ASSERT_FALSE (lv2.isEmpty());

        for (int cycle = 0; cycle < 200; ++cycle)
        {
            // The cycle number modulo each list's size walks through every plug-in in turn: with
            // three LADSPA plug-ins, cycle 4 takes index 1.
            auto* first = ladspa[cycle % ladspa.size()];
            auto* second = lv2[cycle % lv2.size()];

            main.loadPlugin (first, 1, nullptr);
            main.loadPlugin (second, 2, nullptr);
            ASSERT_NE (main.thread1, nullptr) << "cycle " << cycle;
            ASSERT_NE (main.thread2, nullptr) << "cycle " << cycle;

            // Messages are pumped on cycles 0, 20, …, 180, ten times in all, so queued work runs
            // now and then without slowing every cycle.
            if (cycle % 20 == 0)
                pumpMessages (5);

            // Even cycles unload slot 1 first, odd cycles slot 2 first, so both teardown orders
            // are exercised.
            main.unloadPlugin (cycle % 2 == 0 ? 1 : 2);
            main.unloadPlugin (cycle % 2 == 0 ? 2 : 1);
            ASSERT_EQ (main.plugin1, nullptr);
            ASSERT_EQ (main.plugin2, nullptr);
        }
    }

    // The streamed message is only evaluated when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE (warnings.empty()) << warnings.front();
    warningBoxHook = nullptr;
    resetSettings();
}
