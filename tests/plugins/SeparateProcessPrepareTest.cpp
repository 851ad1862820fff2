// A plug-in in a separate process that hangs while it is prepared (after it loaded fine): the
// window goes on meanwhile (the message loop answers, slot 1 measures), the slot reports the
// hang after the time-out, and emptying the slot while it prepares ends its child at once.
#include "tests/plugins/SeparateProcessTestSupport.h"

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

    juce::PluginDescription prepareHang()
    {
        return ladspa (juce::File (KLANQUIST_FAULTY_LADSPA_PREPARE_HANG_FILE), 0, "Klanquist Faulty Prepare Hang");
    }

    bool processGone (pid_t pid)
    {
        return ::kill (pid, 0) != 0 && errno == ESRCH;
    }

    /** The processes this one has started, as the system lists them (zombies left out). */
    std::vector<pid_t> ourChildren()
    {
        std::vector<pid_t> result;

        for (const auto& directory : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto status = directory.getChildFile ("status").loadFileAsString();
            const auto ppid = status.fromFirstOccurrenceOf ("PPid:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
            const auto state = status.fromFirstOccurrenceOf ("State:", false, false).trim();

            if (ppid.getIntValue() == (int) ::getpid() && ! state.startsWith ("Z"))
                result.push_back ((pid_t) directory.getFileName().getIntValue());
        }

        return result;
    }
}

class SeparateProcessPrepareTest : public SeparateProcessSlotsTest
{
protected:
    /** Slot 1 measures the gain plug-in; slot 2 loads the plug-in that hangs when prepared.
        Returns the child's id once it runs. */
    pid_t startHangingPrepare (double timeoutSeconds)
    {
        start (true);
        EXPECT_NE (loadAndWait (gain(), 1), nullptr);
        EXPECT_TRUE (keepsMeasuring (main().thread1));

        main().childTimeoutSeconds = timeoutSeconds;
        auto description = prepareHang();
        main().loadPlugin (&description, 2, nullptr);

        // Back at once: nothing has waited for the child.
        EXPECT_NE (main().pendingLoad2, nullptr);
        EXPECT_EQ (main().plugin2, nullptr);

        // The slot's child: the one beside slot 1's.
        auto* slot1 = dynamic_cast<ChildProcessPlugin*> (main().plugin1.get());
        EXPECT_NE (slot1, nullptr);
        pid_t child = -1;
        pollUntilPumping ([&]
        {
            for (auto pid : ourChildren())
                if (slot1 != nullptr && pid != slot1->getChildPid())
                    child = pid;
            return child > 0 || main().pendingLoad2 == nullptr;
        }, 20000);
        return child;
    }
};

TEST_F (SeparateProcessPrepareTest, TheWindowGoesOnWhileAPlugInHangsPreparing)
{
    // A time-out far beyond what the steps below take: a window that waited for the prepare
    // would answer only once it has passed, and the load would be over by then.
    const auto child = startHangingPrepare (60.0);
    ASSERT_GT (child, 0);

    // The load has gone past loading (the child answered it) and waits in the prepare: the
    // window answers, with the load still pending, and slot 1 measures all the while.
    for (int i = 0; i < 3; ++i)
    {
        bool answered = false, answeredWhilePending = false;
        juce::MessageManager::callAsync ([&]
        {
            answered = true;
            answeredWhilePending = main().pendingLoad2 != nullptr;
        });
        ASSERT_TRUE (pollUntilPumping ([&] { return answered; }, 120000)) << "round " << i;
        ASSERT_TRUE (answeredWhilePending) << "round " << i << ": " << main().slotRow2.getMessage();
        EXPECT_TRUE (keepsMeasuring (main().thread1));
    }

    EXPECT_NE (main().pendingLoad2, nullptr);
    EXPECT_EQ (main().plugin2, nullptr);
    EXPECT_FALSE (main().slotRow2.hasFault());

    // Emptying the slot ends the child at once, without waiting for the time-out.
    main().unloadPlugin (2);
    EXPECT_EQ (main().pendingLoad2, nullptr);
    EXPECT_TRUE (pollUntilPumping ([&] { return processGone (child); }, 20000));
    EXPECT_TRUE (keepsMeasuring (main().thread1));
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

TEST_F (SeparateProcessPrepareTest, APlugInThatHangsPreparingIsReportedAfterTheTimeOut)
{
    const auto child = startHangingPrepare (1.0);
    ASSERT_GT (child, 0);

    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow2.hasFault(); }, 60000)) << main().slotRow2.getMessage();
    EXPECT_EQ (main().slotRow2.getMessage(), "klanquist_prepare_hang hung while preparing (no answer within 1 s)");
    EXPECT_TRUE (main().slotRow2.reloadButton.isShowing());
    EXPECT_EQ (main().pendingLoad2, nullptr);
    EXPECT_EQ (main().plugin2, nullptr);
    EXPECT_TRUE (pollUntilPumping ([&] { return processGone (child); }, 20000));
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (keepsMeasuring (main().thread1));
}
