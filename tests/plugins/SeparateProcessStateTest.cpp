// A plug-in whose child process is killed comes back with "Reload" as the user had set it:
// the gain set on a reference gain plug-in (each format) is measured again after the reload,
// whether the child died at once after the change or after measuring with it. The gain's
// truth: every format maps its 0 … 1 value linearly onto −60 … +60 dB (testplugins/README.md).
#include "tests/plugins/SeparateProcessTestSupport.h"

#include <cmath>
#include <csignal>

using namespace PluginTestSupport;
using namespace SeparateProcessTestSupport;

namespace
{
    struct StateCase
    {
        const char* name;
        const char* file;          // file or bundle the program is given
        const char* plugInName;    // which of its plug-ins
        bool killAtOnce;           // before the child could even take the change
    };

    constexpr float setValue = 0.45f;

    double expectedGain()
    {
        const double decibels = -60.0 + 120.0 * (double) setValue;
        return std::pow (10.0, decibels / 20.0);
    }

    juce::AudioProcessorParameter* gainParameter (juce::AudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (64).startsWithIgnoreCase ("gain"))
                return p;
        return nullptr;
    }

    bool measures (const std::shared_ptr<AudioThread>& thread, double gain)
    {
        return thread != nullptr && std::abs (impulsePeak (*thread) - gain) < 1.0e-5;
    }
}

class SeparateProcessStateTest : public SeparateProcessSlotsTest,
                                 public ::testing::WithParamInterface<StateCase> {};

TEST_P (SeparateProcessStateTest, ReloadAfterACrashRestoresTheParametersSet)
{
    const auto& c = GetParam();
    start (true);
    main().lv2FolderList.addIfNotAlreadyThere (KLANQUIST_REFERENCE_LV2_DIR);

    juce::PluginDescription description;
    for (auto* d : main().findPluginsInFile (c.file))
        if (d->name == c.plugInName)
            description = *d;
    ASSERT_EQ (description.name, c.plugInName) << c.file;

    // Slot 1 measures all along, so that the graph never goes (reloading empties slot 2 for a moment).
    ASSERT_NE (loadAndWait (ladspa (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 0, "Klanquist Reference Thru"), 1), nullptr);

    auto* child = dynamic_cast<ChildProcessPlugin*> (loadAndWait (description, 2));
    ASSERT_NE (child, nullptr) << main().slotRow2.getMessage();
    ASSERT_TRUE (pollUntilPumping ([&] { return measures (main().thread2, 1.0); }, 60000)) << impulsePeak (*main().thread2);

    auto* parameter = gainParameter (*child);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (setValue);

    if (! c.killAtOnce)
        ASSERT_TRUE (pollUntilPumping ([&] { return measures (main().thread2, expectedGain()); }, 60000)) << impulsePeak (*main().thread2);

    const auto killedChild = child->getChildPid();
    ASSERT_EQ (::kill (killedChild, SIGKILL), 0);
    ASSERT_TRUE (pollUntilPumping ([&] { return main().slotRow2.hasFault(); }, 20000));
    EXPECT_TRUE (main().slotRow2.getMessage().startsWith (child->getName() + " crashed (signal 9)")) << main().slotRow2.getMessage();

    // Slot 1's plug-in window (opened by its child) may lie over the slots' lines: the window
    // button closes it.
    auto* slot1Child = dynamic_cast<ChildProcessPlugin*> (main().plugin1.get());
    ASSERT_NE (slot1Child, nullptr);
    if (slot1Child->isWindowOpen())
        clickOn (*main().tabs.pluginWindow, main().tabs.pluginWindow->getLocalBounds().getCentre());
    ASSERT_TRUE (pollUntilPumping ([&] { return ! slot1Child->isWindowOpen(); }, 20000));

    auto& reload = main().slotRow2.reloadButton;
    ASSERT_TRUE (reload.isShowing());
    clickOn (reload, reload.getLocalBounds().getCentre());

    ASSERT_TRUE (pollUntilPumping ([&] { return main().plugin2 != nullptr && main().pendingLoad2 == nullptr
                                                && ! main().slotRow2.hasFault(); }, 60000))
        << main().slotRow2.getMessage();
    EXPECT_EQ (main().slotRow2.getMessage(), "Reloaded " + main().plugin2->getName());

    // A fresh child (the proxy may even sit where the old one was).
    auto* reloaded = dynamic_cast<ChildProcessPlugin*> (main().plugin2.get());
    ASSERT_NE (reloaded, nullptr);
    EXPECT_NE (reloaded->getChildPid(), killedChild);

    auto* restored = gainParameter (*main().plugin2);
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR (restored->getValue(), setValue, 1.0e-6);

    EXPECT_TRUE (pollUntilPumping ([&] { return measures (main().thread2, expectedGain()); }, 60000)) << impulsePeak (*main().thread2);
    EXPECT_NEAR (impulsePeak (*main().thread2), expectedGain(), 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (ReferenceGains, SeparateProcessStateTest, ::testing::Values (
    StateCase { "LadspaKilledAtOnce", KLANQUIST_REFERENCE_LADSPA_FILE, "Klanquist Reference Gain", true },
    StateCase { "LadspaKilledWhileMeasuring", KLANQUIST_REFERENCE_LADSPA_FILE, "Klanquist Reference Gain", false },
    StateCase { "Lv2KilledAtOnce", KLANQUIST_REFERENCE_LV2_BUNDLE, "Klanquist Reference Gain", true },
    StateCase { "Vst3KilledWhileMeasuring", KLANQUIST_REFERENCE_VST3_BUNDLE, "Klanquist Reference Gain Delay", false }),
    [] (const ::testing::TestParamInfo<StateCase>& info) { return std::string (info.param.name); });
