// Slots that run their plug-ins in a separate process, in the real window with real clicks:
// a plug-in that crashes or hangs ends only its slot (the other slot goes on measuring), the
// slot says what happened and "Reload" brings a repaired file back; a loaded plug-in whose
// file is replaced is loaded again and measures what the new file does.
#include "tests/plugins/SeparateProcessTestSupport.h"
#include "settings/SettingsComponent.h"
#include "settings/SettingsWindow.h"

#include <csignal>

using namespace PluginTestSupport;
using namespace SeparateProcessTestSupport;

TEST_F (SeparateProcessSlotsTest, TheSettingIsInThePanelAndSavedAsDefault)
{
    start (false);

    // The settings window, opened by the gear button; the toggle is clicked in it.
    clickOn (*main().tabs.settings, main().tabs.settings->getLocalBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return main().settingsWindow != nullptr && main().settingsWindow->isShowing(); }, 20000));

    auto& panel = *main().settingsPanel;
    auto& toggle = panel.separateProcessToggle;
    EXPECT_FALSE (toggle.getToggleState());
    ASSERT_TRUE (toggle.isShowing());
    EXPECT_TRUE (panel.getLocalBounds().contains (toggle.getBounds()));

    for (juce::Component* other : { (juce::Component*) &panel.loadLastToggle, (juce::Component*) &panel.saveButton,
                                    (juce::Component*) &panel.audioSettingsButton })
        EXPECT_FALSE (toggle.getBounds().intersects (other->getBounds())) << other->getName();

    clickOn (toggle, toggle.getLocalBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return main().separateProcess; }, 20000));
    EXPECT_FALSE (getAppProperties().getUserSettings()->getBoolValue ("separateProcess", false));   // not yet saved

    clickOn (panel.saveButton, panel.saveButton.getLocalBounds().getCentre());
    EXPECT_TRUE (pollUntilPumping ([&] { return getAppProperties().getUserSettings()->getBoolValue ("separateProcess", false); }, 20000));

    juce::ChildProcess import;
    juce::File (KLANQUIST_SCREENSHOT_DIR).createDirectory();
    if (import.start (juce::StringArray { "import", "-window", "root", juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile ("separate-process-setting.png").getFullPathName() }))
        import.waitForProcessToFinish (20000);
}

// Slot 2 holds a plug-in under development that breaks; slot 1 a reference plug-in.
struct FaultCase
{
    const char* name;
    const char* fixture;
    const char* expected;   // the slot's message after the plug-in's own name
};

class SeparateProcessFaultTest : public SeparateProcessSlotsTest,
                                 public ::testing::WithParamInterface<FaultCase> {};

TEST_P (SeparateProcessFaultTest, OnlyThatSlotEndsAndReloadBringsTheRepairedFileBack)
{
    const auto& c = GetParam();
    // Long enough for a good plug-in to load on a loaded machine; the hangs wait it out.
    start (true, 10.0);

    ASSERT_NE (loadAndWait (ladspa (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 1, "Klanquist Reference Gain"), 1), nullptr);
    ASSERT_TRUE (keepsMeasuring (main().thread1));

    // The developer's build, in a folder of its own.
    const auto build = folder.getChildFile ("klanquist-dev.so");
    ASSERT_TRUE (juce::File (c.fixture).copyFileTo (build));
    auto broken = ladspa (build, 0, c.name);
    main().loadPlugin (&broken, 2, nullptr);

    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow2.hasFault(); }, 60000));
    auto message = main().slotRow2.getMessage();
    EXPECT_TRUE (message.endsWith (c.expected)) << message;
    EXPECT_TRUE (main().slotRow2.isShowing());
    EXPECT_TRUE (main().slotRow2.reloadButton.isShowing());
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");

    // Slot 2's engine has stopped; slot 1's goes on.
    const auto slot2Blocks = blocksOf (main().thread2);
    EXPECT_TRUE (keepsMeasuring (main().thread1));
    EXPECT_EQ (blocksOf (main().thread2), slot2Blocks);
    if (main().thread2 != nullptr)
        EXPECT_FALSE (main().thread2->isThreadRunning());

    // Slot 1's plug-in window (opened by its child) lies over the slots' lines: the window
    // button closes it.
    auto* slot1Child = dynamic_cast<ChildProcessPlugin*> (main().plugin1.get());
    ASSERT_NE (slot1Child, nullptr);
    ASSERT_TRUE (slot1Child->isWindowOpen());
    clickOn (*main().tabs.pluginWindow, main().tabs.pluginWindow->getLocalBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return ! slot1Child->isWindowOpen(); }, 20000));

    // The README's picture of this state.
    if (juce::String (c.name).contains ("Process Crash"))
    {
        pumpMessages (200);
        juce::ChildProcess import;
        juce::File (KLANQUIST_SCREENSHOT_DIR).createDirectory();
        if (import.start (juce::StringArray { "import", "-window", "root", "-crop", "1000x750+0+0",
                                              juce::File (KLANQUIST_SCREENSHOT_DIR).getChildFile ("separate-process-crash.png").getFullPathName() }))
            import.waitForProcessToFinish (20000);
    }

    // The developer repairs the plug-in: with watching switched off, only "Reload" loads it.
    if (main().slotRow2.watchToggle.getToggleState())
        clickOn (main().slotRow2.watchToggle, { 8, 10 });
    ASSERT_TRUE (pollUntilPumping ([&] { return ! main().slotRow2.watchToggle.getToggleState(); }, 20000));

    replaceFile (build, juce::File (KLANQUIST_REFERENCE_LADSPA_FILE));   // its first plug-in: thru
    auto& reload = main().slotRow2.reloadButton;
    clickOn (reload, reload.getLocalBounds().getCentre());

    ASSERT_TRUE (pollUntilPumping ([&] { return main().plugin2 != nullptr && ! main().slotRow2.hasFault(); }, 60000))
        << main().slotRow2.getMessage();
    EXPECT_EQ (main().plugin2->getName(), "klanquist_thru");
    EXPECT_TRUE (keepsMeasuring (main().thread2));
    EXPECT_TRUE (keepsMeasuring (main().thread1));
    EXPECT_NEAR (impulsePeak (*main().thread2), 1.0, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, SeparateProcessFaultTest, ::testing::Values (
    FaultCase { "Klanquist Faulty Process Crash", KLANQUIST_FAULTY_LADSPA_PROCESS_CRASH_FILE, " crashed (signal 11) while processing" },
    FaultCase { "Klanquist Faulty Process Hang", KLANQUIST_FAULTY_LADSPA_PROCESS_HANG_FILE, " hung while processing (no answer within 10 s)" },
    FaultCase { "Klanquist Faulty Crash", KLANQUIST_FAULTY_LADSPA_CRASH_FILE, "Klanquist Faulty Crash crashed (signal 11) while loading" },
    FaultCase { "Klanquist Faulty Hang", KLANQUIST_FAULTY_LADSPA_HANG_FILE, "Klanquist Faulty Hang hung while loading (no answer within 10 s)" }),
    [] (const ::testing::TestParamInfo<FaultCase>& info)
    {
        // "Klanquist Faulty Process Crash" → "ProcessCrash"
        return juce::String (info.param.name).fromFirstOccurrenceOf ("Faulty ", false, false).removeCharacters (" ").toStdString();
    });

// The plug-in's file is replaced by a build that halves the signal: the slot loads it again by
// itself, says so, and its impulse response follows (peak 1, then 0.5).
class FileChangeTest : public SeparateProcessSlotsTest,
                       public ::testing::WithParamInterface<bool> {};

TEST_P (FileChangeTest, AReplacedPlugInFileIsLoadedAgain)
{
    const bool separateProcess = GetParam();
    start (separateProcess);

    const auto build = folder.getChildFile ("klanquist-dev.so");
    ASSERT_TRUE (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE).copyFileTo (build));
    ASSERT_NE (loadAndWait (ladspa (build, 0, "Klanquist Reference Thru"), 1), nullptr);
    EXPECT_EQ (main().plugin1->getName(), "klanquist_thru");
    EXPECT_EQ (dynamic_cast<ChildProcessPlugin*> (main().plugin1.get()) != nullptr, separateProcess);

    // On by default in a separate process; switched on by a click in this one.
    EXPECT_EQ (main().slotRow1.watchToggle.getToggleState(), separateProcess);
    if (! separateProcess)
        clickOn (main().slotRow1.watchToggle, { 8, 10 });
    ASSERT_TRUE (pollUntilPumping ([&] { return main().fileWatcher1.isWatching(); }, 20000));

    ASSERT_TRUE (pollUntilPumping ([&] { return main().thread1 != nullptr && impulsePeak (*main().thread1) > 0.5; }, 60000));
    EXPECT_NEAR (impulsePeak (*main().thread1), 1.0, 1.0e-6);

    replaceFile (build, juce::File (KLANQUIST_HALF_GAIN_LADSPA_FILE));

    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow1.getMessage().startsWith ("Reloaded"); }, 60000));
    EXPECT_EQ (main().slotRow1.getMessage(), "Reloaded klanquist_half_gain (file changed)");
    EXPECT_TRUE (main().slotRow1.watchToggle.getToggleState());

    ASSERT_TRUE (pollUntilPumping ([&] { return main().thread1 != nullptr && impulsePeak (*main().thread1) > 0.0
                                                && impulsePeak (*main().thread1) < 0.75; }, 60000));
    EXPECT_NEAR (impulsePeak (*main().thread1), 0.5, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (BothModes, FileChangeTest, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& info) { return std::string (info.param ? "SeparateProcess" : "InProcess"); });

// The plug-in's window comes from its child, titled as the program titles its own: closed by
// the window manager's close request, opened again by the window button, and gone with the
// child when that crashes while it is open.
TEST_F (SeparateProcessSlotsTest, ThePlugInWindowComesFromTheChild)
{
    X11TestClient x11;
    ASSERT_TRUE (x11.isConnected());
    start (true);

    auto* child = dynamic_cast<ChildProcessPlugin*> (loadAndWait (ladspa (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 1,
                                                                          "Klanquist Reference Gain"), 1));
    ASSERT_NE (child, nullptr);

    const std::string title = "klanquist_gain (#1)";
    auto window = x11.waitForWindow (title, 30000);
    ASSERT_TRUE (window.has_value());
    EXPECT_TRUE (child->isWindowOpen());
    EXPECT_EQ (main().pluginWindow1, nullptr);   // not a window of this process

    x11.requestClose (*window);
    EXPECT_TRUE (pollUntilPumping ([&] { return ! child->isWindowOpen() && ! x11.findWindow (title).has_value(); }, 20000));

    clickOn (*main().tabs.pluginWindow, main().tabs.pluginWindow->getLocalBounds().getCentre());
    EXPECT_TRUE (pollUntilPumping ([&] { return child->isWindowOpen(); }, 20000));
    window = x11.waitForWindow (title, 30000);
    ASSERT_TRUE (window.has_value()) << child->isWindowOpen() << " " << child->getFaultMessage();
    EXPECT_TRUE (child->isWindowOpen());

    // The child dies from a segmentation fault with its window open.
    ::kill (child->getChildPid(), SIGSEGV);
    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow1.hasFault(); }, 20000));
    EXPECT_TRUE (main().slotRow1.getMessage().startsWith ("klanquist_gain crashed (signal 11)")) << main().slotRow1.getMessage();
    EXPECT_TRUE (pollUntilPumping ([&] { return ! x11.findWindow (title).has_value(); }, 20000));
    EXPECT_FALSE (child->isWindowOpen());
    EXPECT_TRUE (ui->window->isShowing());
}
