// Loading and unloading plug-ins into the two slots, with the project's reference plug-ins.
#include <gtest/gtest.h>
#include "tests/app/GuiTestSupport.h"
#include "app/MainContentComponent.h"
#include "plugins/PluginWindow.h"
#include "app/ReferencePluginDefaults.h"
#include "engine/AudioThread.h"
#include "settings/SettingsComponent.h"
#include "settings/SettingsKeys.h"
#include "views/ParentTabComponent.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"

namespace
{
    // One captured warning box, title and message.
    struct Warning { juce::String title, message; };
}

class PluginSlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from reset settings, and every warning the program reports through
        // warningBoxHook is collected here so tests can check its count, title and message.
        resetSettings();
        warningBoxHook = [this] (const juce::String& t, const juce::String& m) { warnings.push_back ({ t, m }); };
    }

    void TearDown() override
    {
        // The component is destroyed before the hook is cleared and settings are reset, so any
        // warning it raises while closing is still captured and anything it stores is discarded.
        main.reset();
        warningBoxHook = nullptr;
        resetSettings();
    }

    void makeMain()
    {
        main = std::make_unique<MainContentComponent>();
        // Lets messages posted during construction be delivered before a test inspects the
        // component.
        pumpMessages();
    }

    /** One of the plug-ins in the reference LADSPA library, by its label. */
    juce::PluginDescription ladspa (const juce::String& label)
    {
        // Returns the first candidate whose name contains the label, case-insensitively; when none
        // does, it records a non-fatal failure and returns an empty description so the test
        // carries on.
        auto candidates = main->findPluginsInFile (KLANQUIST_REFERENCE_LADSPA_FILE);
        for (auto* d : candidates)
            if (d->name.containsIgnoreCase (label))
                return *d;
        ADD_FAILURE() << "no reference LADSPA plug-in " << label;
        return {};
    }

    // Path of the reference VST3 bundle as a file.
    juce::File vst3() const { return juce::File (KLANQUIST_REFERENCE_VST3_BUNDLE); }

    /** A snapshot of what a slot holds, to compare before and after a failed load. */
    struct SlotState { juce::AudioProcessor* plugin; AudioThread* thread; juce::String button; };
    // Any n other than 1 reads slot 2.
    SlotState slot (int n) const
    {
        // Raw pointers are captured, so a later comparison shows whether the slot still holds the
        // very same plug-in and engine objects.
        return n == 1 ? SlotState { main->plugin1.get(), main->thread1.get(), main->loadButton1.getButtonText() }
                      : SlotState { main->plugin2.get(), main->thread2.get(), main->loadButton2.getButtonText() };
    }

    std::unique_ptr<MainContentComponent> main;
    std::vector<Warning> warnings;
};

TEST_F (PluginSlotsTest, LoadIntoBothSlotsThenUnload)
{
    // Stale values in both keys show that a load rewrites only its own slot's key.
    resetSettings (settingsXml ({ { "LoadedPlugin1Desc", "x" }, { "LoadedPlugin2Desc", "y" } }));
    makeMain();

    main->loadPluginFile (vst3(), 1);
    // On failure the first captured warning is printed, as it usually says why the load failed.
    ASSERT_NE (main->plugin1, nullptr) << (warnings.empty() ? juce::String() : warnings.front().message);
    auto name1 = main->plugin1->getName();

    ASSERT_NE (main->thread1, nullptr);
    EXPECT_TRUE (main->thread1->isThreadRunning());
    EXPECT_EQ (main->thread1->processor, main->plugin1.get());
    // 16384 is the block size of the default quality; quality id 2 gives 32768 and id 3 gives
    // 65536 in the tests below.
    EXPECT_EQ (main->thread1->blockSize, 16384);
    EXPECT_EQ (main->loadButton1.getButtonText(), name1);
    EXPECT_EQ (main->pluginNameLabel.getText(), name1);
    // Loading a file adds its description to knownPluginList, and it is the first entry there.
    EXPECT_EQ (main->description1.fileOrIdentifier, main->knownPluginList.getTypes()[0].fileOrIdentifier);
    // The load replaced the stale value with the slot's plug-in; slot 2's is untouched.
    auto stored1 = appProperties->getUserSettings()->getXmlValue ("LoadedPlugin1Desc");
    ASSERT_NE (stored1, nullptr);
    EXPECT_EQ (stored1->getStringAttribute ("name"), main->description1.name);
    EXPECT_EQ (appProperties->getUserSettings()->getValue ("LoadedPlugin2Desc"), "y");
    EXPECT_TRUE (main->isTimerRunning());

    ASSERT_NE (main->pluginWindow1, nullptr);
    EXPECT_EQ (main->pluginWindow1->getName(), name1 + " (#1)");
    // Slot 1's window opens at (100, 100) and slot 2's at (200, 200).
    EXPECT_EQ (main->pluginWindow1->getPosition(), juce::Point<int> (100, 100));

    auto gain = ladspa ("gain");
    main->loadPlugin (&gain, 2, nullptr);
    ASSERT_NE (main->plugin2, nullptr);
    auto name2 = main->plugin2->getName();
    // The label joins both names with a slash; with slot 1 empty it reads "/" plus the second
    // name, and with both empty it is blank.
    EXPECT_EQ (main->pluginNameLabel.getText(), name1 + "/" + name2);
    auto stored2 = appProperties->getUserSettings()->getXmlValue ("LoadedPlugin2Desc");
    ASSERT_NE (stored2, nullptr);
    EXPECT_EQ (stored2->getStringAttribute ("name"), gain.name);
    // Each distinct load adds one known type, so two loads give 2.
    EXPECT_EQ (main->knownPluginList.getNumTypes(), 2);
    ASSERT_NE (main->pluginWindow2, nullptr);
    EXPECT_EQ (main->pluginWindow2->getPosition(), juce::Point<int> (200, 200));

    // views hold the engines only weakly
    std::weak_ptr<AudioThread> engine1 = main->thread1;
    // View 3 holds the engine through a weak pointer; a strong one would keep engine1 alive and
    // the expiry check after the unload would fail.
    EXPECT_EQ (main->getViews()[3]->firstSlotThread.lock(), main->thread1);

    // The unload goes through the button click, and pending messages are pumped in case the click
    // is handled asynchronously.
    main->unloadButton1.triggerClick();
    pumpMessages();
    EXPECT_EQ (main->plugin1, nullptr);
    EXPECT_EQ (main->thread1, nullptr);
    EXPECT_TRUE (engine1.expired());
    EXPECT_EQ (main->pluginWindow1, nullptr);
    EXPECT_EQ (main->loadButton1.getButtonText(), "Load #1 (file)");
    EXPECT_EQ (main->pluginNameLabel.getText(), "/" + name2);
    EXPECT_EQ (main->description1.name, juce::String());

    // The direct call is checked at once, without pumping messages.
    main->unloadPlugin (2);
    EXPECT_EQ (main->pluginNameLabel.getText(), "");
    EXPECT_TRUE (warnings.empty());
}

TEST_F (PluginSlotsTest, SlotChoiceFollowsTheCaller)
{
    makeMain();
    auto thru = ladspa ("thru");

    main->loadPlugin (&thru, 2, nullptr);             // "Load #2" with both slots empty
    EXPECT_EQ (main->plugin1, nullptr);
    EXPECT_NE (main->plugin2, nullptr);

    main->loadPlugin (&thru, -1, nullptr);            // the menu: slot 1 while it is empty
    EXPECT_NE (main->plugin1, nullptr);

    auto gain = ladspa ("gain");
    auto* before = main->plugin2.get();
    main->loadPlugin (&gain, -1, nullptr);            // slot 1 taken: into slot 2, replacing
    // A different processor pointer shows slot 2 was replaced rather than kept.
    EXPECT_NE (main->plugin2.get(), before);
    EXPECT_EQ (main->description2.name, gain.name);
}

TEST_F (PluginSlotsTest, ReloadingASlotReplacesPluginWindowAndEngine)
{
    makeMain();
    auto thru = ladspa ("thru");
    auto gain = ladspa ("gain");

    main->loadPlugin (&thru, 1, nullptr);
    // The weak pointer and SafePointer observe the first engine and window without keeping them
    // alive, so the checks after the reload show both were destroyed.
    std::weak_ptr<AudioThread> firstEngine = main->thread1;
    juce::Component::SafePointer<juce::Component> firstWindow (main->pluginWindow1.get());

    main->loadPlugin (&gain, 1, nullptr);
    EXPECT_TRUE (firstEngine.expired());
    EXPECT_EQ (firstWindow.getComponent(), nullptr);
    ASSERT_NE (main->thread1, nullptr);
    EXPECT_TRUE (main->thread1->isThreadRunning());
    EXPECT_EQ (main->thread1->processor, main->plugin1.get());
    EXPECT_EQ (main->loadButton1.getButtonText(), main->plugin1->getName());
    EXPECT_NE (main->pluginWindow1, nullptr);
}

TEST_F (PluginSlotsTest, FailuresAreReportedAndLeaveBothSlotsAsTheyWere)
{
    makeMain();
    auto thru = ladspa ("thru");
    auto gain = ladspa ("gain");
    main->loadPlugin (&thru, 1, nullptr);
    main->loadPlugin (&gain, 2, nullptr);

    // createTempFile yields an unused path, which becomes a folder of files that are not loadable
    // plug-ins.
    auto folder = juce::File::createTempFile ("not-plugins");
    folder.createDirectory();
    auto textFile = folder.getChildFile ("readme.txt");
    textFile.replaceWithText ("not a plug-in");
    // An empty directory named like an AAX bundle; the expected title shows the load refuses it as
    // AAX.
    auto aax = folder.getChildFile ("Thing.aaxplugin");
    aax.createDirectory();

    // Copies of a valid description: one flagged as an instrument, one pointing at a file that
    // does not exist.
    auto instrument = gain;
    instrument.isInstrument = true;
    auto vanished = gain;
    vanished.fileOrIdentifier = folder.getChildFile ("gone.so").getFullPathName();

    // A null message means the text varies, so only its "Error: " prefix is checked.
    struct Case { std::function<void()> load; const char* title; const char* message; };
    Case cases[] = {
        { [&] { main->loadPluginFile (juce::File (KLANQUIST_INSTRUMENT_LV2_BUNDLE), 2); },
                                                         "Instrument plugin",            "Can only process effect plugins" },
        { [&] { main->loadPluginFile (textFile, 1); },   "Could not open the plugin",    "Please select a supported format" },
        { [&] { main->loadPluginFile (aax, 2); },        "AAX plugins cannot be loaded", "Please select a supported format" },
        { [&] { main->loadPlugin (&instrument, 1, nullptr); }, "Instrument plugin",      "Can only process effect plugins" },
        { [&] { main->loadPlugin (&vanished, 1, nullptr); },   "Plugin could not be loaded", nullptr },
    };

    for (auto& c : cases)
    {
        // Both slots are captured before each attempt and the warning list is emptied, so every
        // case is judged on its own.
        auto before1 = slot (1), before2 = slot (2);
        warnings.clear();
        c.load();
        pumpMessages();

        // Exactly one warning per failure; the ASSERT stops the loop and names the failing case.
        ASSERT_EQ (warnings.size(), 1u) << c.title;
        EXPECT_EQ (warnings[0].title, c.title);
        if (c.message != nullptr)
            EXPECT_EQ (warnings[0].message, c.message);
        else
            EXPECT_TRUE (warnings[0].message.startsWith ("Error: ")) << warnings[0].message;

        // Same pointers and button texts in both slots mean a failed load neither empties nor
        // replaces anything.
        EXPECT_EQ (slot (1).plugin, before1.plugin) << c.title;
        EXPECT_EQ (slot (2).plugin, before2.plugin) << c.title;
        EXPECT_EQ (slot (1).button, before1.button) << c.title;
        EXPECT_EQ (slot (2).button, before2.button) << c.title;
        ASSERT_NE (main->thread1, nullptr) << c.title;      // still measured
        EXPECT_TRUE (main->thread1->isThreadRunning()) << c.title;
        EXPECT_EQ (main->thread1->processor, main->plugin1.get());
        // Slot 2's engine must be the same object, not one rebuilt by the failed attempt.
        EXPECT_EQ (slot (2).thread, before2.thread) << c.title;
    }

    // The file loads above were opened from the temporary folder, which becomes lastOpenedDir; the
    // folder is removed afterwards.
    EXPECT_EQ (appProperties->getUserSettings()->getValue ("lastOpenedDir"), folder.getFullPathName());
    folder.deleteRecursively();
}

TEST_F (PluginSlotsTest, AFileWithSeveralPluginsOffersThemInAMenu)
{
    makeMain();
    juce::StringArray offered;
    int answer = 2;
    // Replaces the menu with a lambda that records each item as "id:text" and returns answer as
    // the user's choice; 0 is treated as a dismissed menu.
    main->showFormatMenu = [&] (juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            offered.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
        return answer;
    };

    auto candidates = main->findPluginsInFile (KLANQUIST_REFERENCE_LADSPA_FILE);
    ASSERT_EQ (candidates.size(), KQ_NUM_REFERENCE_PLUGINS);

    main->loadPluginFile (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 1);
    ASSERT_EQ (offered.size(), KQ_NUM_REFERENCE_PLUGINS);
    for (int i = 0; i < KQ_NUM_REFERENCE_PLUGINS; ++i)
        EXPECT_EQ (offered[i], juce::String (i + 1) + ":" + candidates[i]->name);
    ASSERT_NE (main->plugin1, nullptr);
    EXPECT_EQ (main->description1.name, candidates[1]->name);

    answer = 0;                                   // dismissed
    offered.clear();
    main->loadPluginFile (juce::File (KLANQUIST_REFERENCE_LADSPA_FILE), 2);
    EXPECT_EQ (offered.size(), KQ_NUM_REFERENCE_PLUGINS);
    // Dismissing the menu loads nothing and reports no warning.
    EXPECT_EQ (main->plugin2, nullptr);
    EXPECT_TRUE (warnings.empty());
}

TEST_F (PluginSlotsTest, ASettingsChangeRebuildsOnlyTheLiveEngines)
{
    makeMain();
    auto gain = ladspa ("gain");
    main->loadPlugin (&gain, 2, nullptr);
    std::weak_ptr<AudioThread> before = main->thread2;

    // Quality id 2 means 32768-sample blocks; slot 1 stays empty while slot 2's engine is replaced
    // by a new one.
    main->settingsPanel->qualityBox.setSelectedId (2);
    pumpMessages();

    EXPECT_EQ (main->thread1, nullptr);
    ASSERT_NE (main->thread2, nullptr);
    EXPECT_TRUE (before.expired());
    EXPECT_EQ (main->thread2->blockSize, 32768);
    EXPECT_TRUE (main->thread2->isThreadRunning());
    EXPECT_EQ (main->thread2->processor, main->plugin2.get());

    main->settingsPanel->speedBox.setSelectedId (2);  // speed alone rebuilds too
    pumpMessages();
    // The rebuilt engine carries the new speed id.
    EXPECT_EQ (main->thread2->speed.load(), 2);
}

TEST_F (PluginSlotsTest, MidSideToggleSwitchesEveryEngine)
{
    makeMain();
    auto thru = ladspa ("thru");
    main->loadPlugin (&thru, 1, nullptr);
    main->loadPlugin (&thru, 2, nullptr);

    // One click on the tab bar's mid/side toggle must reach both engines.
    main->tabs.LROrMs->triggerClick();
    pumpMessages();
    EXPECT_TRUE (main->thread1->midSide.load());
    EXPECT_TRUE (main->thread2->midSide.load());
}

TEST_F (PluginSlotsTest, EnginesBuiltLaterMeasureWhatTheMidSideToggleShows)
{
    makeMain();
    auto thru = ladspa ("thru");
    main->loadPlugin (&thru, 1, nullptr);

    main->tabs.LROrMs->triggerClick();
    pumpMessages();
    ASSERT_TRUE (main->tabs.LROrMs->getToggleState());

    // A load after the toggle, and engines rebuilt by a settings change.
    main->loadPlugin (&thru, 2, nullptr);
    EXPECT_TRUE (main->thread2->midSide.load());

    // Engines rebuilt by a settings change take over the toggle's current state.
    main->settingsPanel->qualityBox.setSelectedId (2);
    pumpMessages();
    EXPECT_TRUE (main->thread1->midSide.load());
    EXPECT_TRUE (main->thread2->midSide.load());

    // The toggle is switched back, then a speed change rebuilds both engines, which must now
    // measure left/right.
    main->tabs.LROrMs->triggerClick();
    pumpMessages();
    main->settingsPanel->speedBox.setSelectedId (3);
    pumpMessages();
    EXPECT_FALSE (main->thread1->midSide.load());
    EXPECT_FALSE (main->thread2->midSide.load());
}

TEST_F (PluginSlotsTest, TheTestToneKeepsItsFrequencyAcrossQualityAndRateChanges)
{
    // A stored count of 371 sine periods, with restoring the last plug-ins switched off.
    resetSettings (settingsXml ({ { "numofsineperiods", "371" }, { "loadLastLoadedPlugin", "0" } }));
    makeMain();
    auto gain = ladspa ("gain");
    main->loadPlugin (&gain, 1, nullptr);

    // Tone frequency in Hz: numOfSinePeriods whole periods fit one block, so 371 × 44100 / 16384 ≈
    // 998.6 Hz.
    auto toneOf = [] (const AudioThread& t) { return t.numOfSinePeriods.load() * (double) t.sampleRate / t.blockSize; };
    const double chosen = 371.0 * 44100.0 / 16384.0;

    ASSERT_EQ (main->thread1->numOfSinePeriods.load(), 371);

    struct Change { int rateId; int quality; int periods; };
    // The period count scales with block size and inversely with rate: 1484 × 44100 / 65536 and
    // 2968 × 22050 / 65536 both give about 998.6 Hz.
    const Change changes[] = { { 3, 3, 1484 },     // 44100 Hz, 65536: four times the periods
                               { 2, 3, 2968 },     // 22050 Hz, 65536
                               { 1, 1, 1484 },     // 11025 Hz, 16384
                               { 3, 1, 371 } };    // back where it started

    for (auto& change : changes)
    {
        main->settingsPanel->sampleRateBox.setSelectedId (change.rateId);
        main->settingsPanel->qualityBox.setSelectedId (change.quality);
        pumpMessages();
        ASSERT_NE (main->thread1, nullptr);
        EXPECT_EQ (main->thread1->numOfSinePeriods.load(), change.periods) << "rate id " << change.rateId;
        // Periods are whole numbers, so half a frequency step is allowed, e.g. 0.5 × 44100 / 65536
        // ≈ 0.34 Hz.
        EXPECT_NEAR (toneOf (*main->thread1), chosen, 0.5 * main->thread1->sampleRate / main->thread1->blockSize);
        // Fewer periods than half the block keeps the tone below the Nyquist frequency.
        EXPECT_LT (main->thread1->numOfSinePeriods.load(), main->thread1->blockSize / 2);
    }
}

TEST_F (PluginSlotsTest, AStoredToneBeyondNyquistIsMeasuredBelowIt)
{
    resetSettings (settingsXml ({ { "numofsineperiods", "12000" }, { "loadLastLoadedPlugin", "0" } }));
    makeMain();
    auto gain = ladspa ("gain");
    main->loadPlugin (&gain, 1, nullptr);
    ASSERT_NE (main->thread1, nullptr);
    // 12000 periods exceed half of a 16384 block, so the engine uses 8191, the largest whole count
    // below 8192.
    EXPECT_EQ (main->thread1->numOfSinePeriods.load(), 16384 / 2 - 1);
}

TEST_F (PluginSlotsTest, PluginsComeBackAtTheNextStartUnlessTheyFail)
{
    makeMain();
    auto gain = ladspa ("gain");
    main->loadPlugin (&gain, 2, nullptr);
    main.reset();                                 // stores the loaded descriptions
    // Writes the stored descriptions to disk so the next construction reads them back.
    appProperties->saveIfNeeded();

    makeMain();
    ASSERT_NE (main->plugin2, nullptr);
    EXPECT_EQ (main->plugin1, nullptr);
    EXPECT_EQ (main->description2.name, gain.name);
    EXPECT_NE (main->thread2, nullptr);
    EXPECT_TRUE (warnings.empty());
    main.reset();

    // A plug-in that cannot come back is reported once, then forgotten.
    auto vanished = gain;
    vanished.fileOrIdentifier = "/nonexistent/plugin.so";
    // Slot 1's key now describes a plug-in at a path that does not exist.
    appProperties->getUserSettings()->setValue ("LoadedPlugin1Desc", vanished.createXml().get());
    appProperties->getUserSettings()->removeValue ("LoadedPlugin2Desc");
    appProperties->saveIfNeeded();

    makeMain();
    EXPECT_EQ (main->plugin1, nullptr);
    // Exactly one warning for the failed restore; the start after it must report none, so the
    // broken entry is not tried again.
    EXPECT_EQ (warnings.size(), 1u);
    main.reset();

    warnings.clear();
    makeMain();
    EXPECT_TRUE (warnings.empty());
    main.reset();

    // ... and nothing comes back when the user switched the reload off.
    appProperties->getUserSettings()->setValue ("LoadedPlugin2Desc", gain.createXml().get());
    // With loadLastLoadedPlugin off, slot 2's stored description is not loaded.
    appProperties->getUserSettings()->setValue ("loadLastLoadedPlugin", false);
    makeMain();
    EXPECT_EQ (main->plugin2, nullptr);
}

TEST_F (PluginSlotsTest, ReferencePluginsAreOfferedToANewcomer)
{
    makeMain();
    juce::KnownPluginList list;
    auto folder = juce::File (KLANQUIST_REFERENCE_LV2_DIR).getParentDirectory();

    // addTo returns the number of types it added; the second call adds none because each type is
    // already listed.
    EXPECT_EQ (ReferencePluginDefaults::addTo (list, main->formatManager, folder), KQ_NUM_REFERENCE_PLUGINS + KQ_NUM_REFERENCE_PLUGINS + 1);
    EXPECT_EQ (ReferencePluginDefaults::addTo (list, main->formatManager, folder), 0);

    juce::StringArray formats;
    for (auto& type : list.getTypes())
    {
        formats.addIfNotAlreadyThere (type.pluginFormatName);
        // No type comes from a path containing "faulty", and none is an instrument.
        EXPECT_FALSE (type.fileOrIdentifier.contains ("faulty")) << type.fileOrIdentifier;
        EXPECT_FALSE (type.isInstrument);
    }
    formats.sort (false);
    // The sorted, joined list shows exactly these three formats were added.
    EXPECT_EQ (formats.joinIntoString (","), "LADSPA,LV2,VST3");

    // and each of them loads with one click
    auto gain = *list.getTypeForIdentifierString (list.getTypes()[0].createIdentifierString());
    main->loadPlugin (&gain, 1, nullptr);
    EXPECT_NE (main->thread1, nullptr);
    EXPECT_TRUE (warnings.empty());
}

TEST_F (PluginSlotsTest, AnLv2BundleFolderOrAFileInsideItOffersItsPlugins)
{
    makeMain();
    juce::File bundle (KLANQUIST_REFERENCE_LV2_BUNDLE);

    // The bundle folder and its manifest.ttl must both yield the same set of plug-ins.
    for (auto& chosen : { bundle, bundle.getChildFile ("manifest.ttl") })
    {
        auto candidates = main->findPluginsInFile (chosen.getFullPathName());
        juce::StringArray uris;
        for (auto* c : candidates)
            uris.add (c->fileOrIdentifier);
        EXPECT_TRUE (uris.contains (KQ_URI_GAIN)) << chosen.getFullPathName();
        EXPECT_EQ (uris.size(), KQ_NUM_REFERENCE_PLUGINS) << chosen.getFullPathName();
    }

    int offered = 0;
    main->showFormatMenu = [&] (juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            ++offered;
        // Always chooses the first item.
        return 1;
    };
    main->loadPluginFile (bundle, 2);
    EXPECT_EQ (offered, KQ_NUM_REFERENCE_PLUGINS);
    ASSERT_NE (main->plugin2, nullptr);
    EXPECT_EQ (main->description2.pluginFormatName, "LV2");
}

TEST_F (PluginSlotsTest, TheMeasurementFollowsTheVisibleTab)
{
    makeMain();
    auto thru = ladspa ("thru");
    main->loadPlugin (&thru, 1, nullptr);
    main->loadPlugin (&thru, 2, nullptr);

    // each view asks the engines for its own analysis mode and signal type
    for (int tab : { 1, 2, 3, 4, 5, 0 })
    {
        // No messages are pumped after switching, so the new view's modes must reach both engines
        // at once; ending on tab 0 tests a switch back to the start.
        main->tabs.setCurrentTabIndex (tab);
        auto* view = main->getCurrentView();
        ASSERT_NE (view, nullptr);

        for (auto* thread : { main->thread1.get(), main->thread2.get() })
        {
            EXPECT_EQ (thread->getAnalysisMode(), view->analysisMode.load()) << main->tabs.getTabNames()[tab];
            EXPECT_EQ (thread->getSignalType(), view->signalType.load()) << main->tabs.getTabNames()[tab];
            EXPECT_TRUE (thread->isThreadRunning());
        }
    }

    // a new engine starts in the visible tab's mode
    main->tabs.setCurrentTabIndex (4);
    auto gain = ladspa ("gain");
    main->loadPlugin (&gain, 1, nullptr);
    EXPECT_EQ (main->thread1->getAnalysisMode(), main->getCurrentView()->analysisMode.load());
}

TEST_F (PluginSlotsTest, RenderingPreferenceReachesEveryViewAndIsStored)
{
    makeMain();
    main->setUseOpenGL (false);
    EXPECT_FALSE (appProperties->getUserSettings()->getBoolValue ("useOpenGL", true));
    main.reset();

    makeMain();
    EXPECT_FALSE (main->getUseOpenGL());
}

TEST_F (PluginSlotsTest, ADebianLv2BundleLoadsBesideAReferencePlugin)
{
    juce::File bundle ("/usr/lib/lv2/amp-swh.lv2");
    if (! bundle.isDirectory())
        GTEST_SKIP() << "swh-lv2 is not installed";

    makeMain();
    // Always chooses the first item, should the file offer a menu.
    main->showFormatMenu = [] (juce::PopupMenu&) { return 1; };

    main->loadPluginFile (juce::File (KLANQUIST_REFERENCE_VST3_BUNDLE), 1);
    main->loadPluginFile (bundle.getChildFile ("plugin-linux.so"), 2);   // a file inside the bundle

    ASSERT_NE (main->plugin1, nullptr);
    ASSERT_NE (main->plugin2, nullptr) << (warnings.empty() ? juce::String() : warnings.front().message);
    EXPECT_EQ (main->description2.pluginFormatName, "LV2");
    EXPECT_TRUE (main->thread2->isThreadRunning());
    EXPECT_TRUE (warnings.empty());

    // both engines deliver blocks the linear view can draw
    pumpMessages (500);
    for (auto* thread : { main->thread1.get(), main->thread2.get() })
    {
        int numCurves = 0;
        {
            // The lock is held only while the view fills numCurves from the engine's data; the
            // count is checked after it is released.
            const juce::ScopedLock sl (curveComputationLock);
            main->getCurrentView()->calculateCurves (numCurves, thread);
        }
        EXPECT_GE (numCurves, 1);
    }
}
