// Loading into a slot that runs its plug-in in a separate process, in the real window: the
// load goes on while the window does (the message loop answers, slot 1 measures and its graph
// draws), a plug-in that hangs while loading ends as "hung" after the time-out, and a load
// still in progress ends cleanly when the user chooses something else, empties the slot or
// closes the program: its child is gone and it never reports back.
#include "tests/plugins/SeparateProcessTestSupport.h"
#include "render/OpenGLGraph.h"
#include "views/LinearAnalysisComponent.h"

#include <cerrno>
#include <csignal>

using namespace PluginTestSupport;
using namespace SeparateProcessTestSupport;

namespace
{
    juce::PluginDescription gain()
    {
        return ladspa (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 1, "Klanquist Reference Gain");
    }

    juce::PluginDescription hang()
    {
        return ladspa (juce::File (KLANQUIST_FAULTY_LADSPA_HANG_FILE), 0, "Klanquist Faulty Hang");
    }

    /** True once no process has this id (the child was killed and reaped). */
    bool processGone (pid_t pid)
    {
        return ::kill (pid, 0) != 0 && errno == ESRCH;
    }
}

class SeparateProcessLoadingTest : public SeparateProcessSlotsTest
{
protected:
    /** Slot 1 measures the gain plug-in; slot 2 starts loading the plug-in that hangs. */
    void startHangingLoad (double timeoutSeconds)
    {
        start (true);
        ASSERT_NE (loadAndWait (gain(), 1), nullptr);
        ASSERT_TRUE (keepsMeasuring (main().thread1));

        main().childTimeoutSeconds = timeoutSeconds;
        auto description = hang();
        main().loadPlugin (&description, 2, nullptr);

        // Back at once, before the time-out could have passed: nothing has waited for the child.
        ASSERT_NE (main().pendingLoad2, nullptr);
        EXPECT_EQ (main().plugin2, nullptr);
        EXPECT_FALSE (main().slotRow2.hasFault());
        EXPECT_EQ (main().slotRow2.getMessage(), "Loading Klanquist Faulty Hang...");
        EXPECT_TRUE (main().slotRow2.isVisible());
    }

    int graphFrames()
    {
        return main().linearAnalysis->openGLGraph->getNumRenderedFrames();
    }
};

TEST_F (SeparateProcessLoadingTest, TheWindowGoesOnWhileAPlugInLoads)
{
    startHangingLoad (600.0);

    // The child runs (the hang plug-in sleeps in it for good).
    ASSERT_TRUE (pollUntilPumping ([&] { return main().pendingLoad2 != nullptr && main().pendingLoad2->getChildPid() > 0; }, 20000));
    const auto child = main().pendingLoad2->getChildPid();

    // The message loop answers, slot 1 measures and the graph draws new frames, all while the
    // load is still pending.
    bool answered = false;
    juce::MessageManager::callAsync ([&answered] { answered = true; });
    ASSERT_TRUE (pollUntilPumping ([&] { return answered; }, 20000));

    const auto frames = graphFrames();
    EXPECT_TRUE (keepsMeasuring (main().thread1));
    EXPECT_TRUE (pollUntilPumping ([&] { return graphFrames() >= frames + 3; }, 60000)) << graphFrames() - frames;

    EXPECT_NE (main().pendingLoad2, nullptr);
    EXPECT_EQ (main().slotRow2.getMessage(), "Loading Klanquist Faulty Hang...");
    EXPECT_FALSE (processGone (child));

    // The README's picture of a slot loading, without slot 1's plug-in window (opened by its
    // child) over the slots' lines: the window button closes it.
    auto* slot1Child = dynamic_cast<ChildProcessPlugin*> (main().plugin1.get());
    ASSERT_NE (slot1Child, nullptr);
    if (slot1Child->isWindowOpen())
        clickOn (*main().tabs.pluginWindow, main().tabs.pluginWindow->getLocalBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return ! slot1Child->isWindowOpen(); }, 20000));
    ASSERT_NE (main().pendingLoad2, nullptr);
    pumpMessages (200);

    juce::ChildProcess import;
    juce::File (KLANQUIST_SCREENSHOT_DIR).createDirectory();
    if (import.start (juce::StringArray { "import", "-window", "root", "-crop", "1000x750+0+0",
                                          juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile ("separate-process-loading.png").getFullPathName() }))
        import.waitForProcessToFinish (20000);
}

TEST_F (SeparateProcessLoadingTest, APlugInThatHangsWhileLoadingIsReportedAfterTheTimeOut)
{
    startHangingLoad (1.0);

    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow2.hasFault(); }, 60000)) << main().slotRow2.getMessage();
    EXPECT_EQ (main().slotRow2.getMessage(), "Klanquist Faulty Hang hung while loading (no answer within 1 s)");
    EXPECT_TRUE (main().slotRow2.reloadButton.isShowing());
    EXPECT_EQ (main().pendingLoad2, nullptr);
    EXPECT_EQ (main().plugin2, nullptr);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (keepsMeasuring (main().thread1));
}

// What ends a load in progress.
enum class Cancel { choosingAnotherPlugIn, unloadingTheSlot, closingTheProgram };

class PendingLoadCancelTest : public SeparateProcessLoadingTest,
                              public ::testing::WithParamInterface<Cancel> {};

TEST_P (PendingLoadCancelTest, EndsTheChildAndNeverReportsBack)
{
    startHangingLoad (600.0);
    ASSERT_TRUE (pollUntilPumping ([&] { return main().pendingLoad2 != nullptr && main().pendingLoad2->getChildPid() > 0; }, 20000));
    const auto child = main().pendingLoad2->getChildPid();
    ASSERT_FALSE (processGone (child));

    switch (GetParam())
    {
        case Cancel::choosingAnotherPlugIn:
        {
            auto* thru = loadAndWait (ladspa (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 0, "Klanquist Reference Thru"), 2);
            ASSERT_NE (thru, nullptr);
            EXPECT_EQ (thru->getName(), "klanquist_thru");
            EXPECT_TRUE (processGone (child));

            // The slot measures the plug-in chosen last, and nothing of the hang comes back.
            EXPECT_TRUE (keepsMeasuring (main().thread2));
            EXPECT_NEAR (impulsePeak (*main().thread2), 1.0, 1.0e-6);
            EXPECT_FALSE (main().slotRow2.hasFault());
            EXPECT_EQ (main().slotRow2.getMessage(), "");
            EXPECT_EQ (main().plugin2.get(), thru);
            break;
        }

        case Cancel::unloadingTheSlot:
        {
            // Slot 1's plug-in window (opened by its child) may lie over the slot buttons.
            auto* slot1Child = dynamic_cast<ChildProcessPlugin*> (main().plugin1.get());
            ASSERT_NE (slot1Child, nullptr);
            if (slot1Child->isWindowOpen())
                clickOn (*main().tabs.pluginWindow, main().tabs.pluginWindow->getLocalBounds().getCentre());
            ASSERT_TRUE (pollUntilPumping ([&] { return ! slot1Child->isWindowOpen(); }, 20000));

            clickOn (main().unloadButton2, main().unloadButton2.getLocalBounds().getCentre());
            ASSERT_TRUE (pollUntilPumping ([&] { return main().pendingLoad2 == nullptr; }, 20000));
            EXPECT_TRUE (processGone (child));
            EXPECT_EQ (main().plugin2, nullptr);
            EXPECT_FALSE (main().slotRow2.isVisible());
            EXPECT_EQ (main().slotRow2.getMessage(), "");
            EXPECT_TRUE (keepsMeasuring (main().thread1));
            EXPECT_FALSE (main().slotRow2.hasFault());
            break;
        }

        case Cancel::closingTheProgram:
            ui.reset();
            EXPECT_TRUE (processGone (child));
            break;
    }

    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Ways, PendingLoadCancelTest,
                          ::testing::Values (Cancel::choosingAnotherPlugIn, Cancel::unloadingTheSlot, Cancel::closingTheProgram),
                          [] (const ::testing::TestParamInfo<Cancel>& info)
                          {
                              switch (info.param)
                              {
                                  case Cancel::choosingAnotherPlugIn: return std::string ("ChoosingAnotherPlugIn");
                                  case Cancel::unloadingTheSlot:      return std::string ("UnloadingTheSlot");
                                  case Cancel::closingTheProgram:     return std::string ("ClosingTheProgram");
                              }
                              return std::string();
                          });

// The window button while the child does not answer (stopped, as a plug-in stuck in its own
// code would leave it): the window goes on at once, and the child's end is reported as ever.
TEST_F (SeparateProcessLoadingTest, OpeningThePlugInWindowDoesNotWaitForTheChild)
{
    start (true);
    auto* child = dynamic_cast<ChildProcessPlugin*> (loadAndWait (gain(), 1));
    ASSERT_NE (child, nullptr);

    auto& windowButton = *main().tabs.pluginWindow;
    if (child->isWindowOpen())
        clickOn (windowButton, windowButton.getLocalBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return ! child->isWindowOpen(); }, 20000));

    ASSERT_EQ (::kill (child->getChildPid(), SIGSTOP), 0);

    // A posted click is handled in the message loop; one the window never saw is posted again.
    bool opened = false;

    for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
    {
        clickOn (windowButton, windowButton.getLocalBounds().getCentre());
        opened = pollUntilPumping ([&] { return child->isWindowOpen(); }, 10000);
    }

    if (! opened)
        ::kill (child->getChildPid(), SIGKILL);

    ASSERT_TRUE (opened);

    bool answered = false;
    juce::MessageManager::callAsync ([&answered] { answered = true; });
    ASSERT_TRUE (pollUntilPumping ([&] { return answered; }, 20000));
    EXPECT_FALSE (child->hasFailed());
    EXPECT_FALSE (main().slotRow1.hasFault());

    ASSERT_EQ (::kill (child->getChildPid(), SIGKILL), 0);
    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow1.hasFault(); }, 20000));
    EXPECT_TRUE (main().slotRow1.getMessage().startsWith ("klanquist_gain crashed (signal 9)")) << main().slotRow1.getMessage();
    EXPECT_FALSE (child->isWindowOpen());
}
