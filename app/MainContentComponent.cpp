/*
 * Builds and runs the main window's content: two plug-in slots, an optional hardware path, six
 * analysis views in tabs, and the controls around them. Each slot holds a plug-in instance and a
 * shared engine made by createAudioThread; connectAudioThread hands that engine to every view. A
 * load runs loadPlugin → startLoad → finishLoad, either in process at once or through a
 * child-process load that calls back later. Slot choices are written to the user settings before
 * any plug-in code runs, so the next start can ask about a run that crashed. Engines are stopped
 * before the plug-in they measure is destroyed.
 */
#include "app/MainContentComponent.h"
#include "app/AppGlobals.h"
#include "app/ColourScheme.h"
#include "app/StartSize.h"
#include "settings/AppSettings.h"
#include "settings/SettingsComponent.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsWindow.h"
#include "views/LinearAnalysisComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/DynamicsComponent.h"
#include "views/PerformanceComponent.h"
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "engine/HardwareCallbackProcessor.h"
#include "analysis/SinePeriods.h"
#include "app/HardwareSwitch.h"
#include "plugins/PluginWindow.h"
#include "app/ReferencePluginDefaults.h"
#include "app/Exporter.h"
#include "context/CrashNote.h"
#include "plugins/ChildProcessPlugin.h"
#include "plugins/ChildProcessPluginLoad.h"
#include "plugins/PluginFileResolver.h"
#include "plugins/CustomPluginListComponent.h"
#include "plugins/CustomPluginScanner.h"
#include "plugins/KnownPluginListStore.h"
#include "plugins/PluginSearchPaths.h"
#include "render/OpenGLGraph.h"

#include <tuple>

namespace
{
    // Shown in the version label and in the log's first line.
    const juce::String versionText = "2.3.0";
    // Colours of "Use hardware" while it is on: the first on dark schemes, the second when the
    // background is white (see applyButtonColours).
    const juce::Colour hardwareOnDark = juce::Colour (0xff006400).darker (0.4f);
    const juce::Colour hardwareOnLight (0xff90ee90);
}

//==============================================================================
MainContentComponent::MainContentComponent()
{
    // Limits for the corner resizer: width from 1000 to 2000 at a fixed 4:3 ratio. resized derives
    // uiScale from the width, so resizing moves the scale between 1.0 and 2.0.
    sizeConstrainer.setMinimumWidth (1000);
    sizeConstrainer.setMaximumWidth (2000);
    sizeConstrainer.setFixedAspectRatio (4.0 / 3.0);

    openProgramLog ("Welcome to v" + versionText);

    auto& settings = *getAppProperties().getUserSettings();
    // Read before anything loads. The flag is still set when the last run never reached the
    // destructor's removal, and restoreLastLoadedPlugins then asks instead of loading.
    lastRunEndedUnexpectedly = settings.getBoolValue (SettingsKeys::pluginRunNotEnded, false);

    sampleRateSetting = (float) AppSettings::readSampleRate (settings);
    // fftSize is also the block size every engine and plug-in is prepared with.
    fftSize = AppSettings::fftSizeForQuality (AppSettings::readQuality (settings));
    ColourScheme::forIndex (AppSettings::readBackgroundIndex (settings), true).makeCurrent();

    // The stored test tone is a count of periods per block at the stored rate and quality;
    // what the user chose is its frequency, which every engine built later keeps.
    testFrequency = SinePeriods::toFrequency (SinePeriods::clamp (AppSettings::readSinePeriods (settings, sampleRateSetting, fftSize), fftSize),
                                              sampleRateSetting, fftSize);

    // Six stored curve colours, indexes 0 to 5, read before fillCurvePalette runs.
    for (int i = 0; i < 6; ++i)
        curveColour (i) = AppSettings::readCurveColour (settings, i);

    fillCurvePalette();

    setLookAndFeel (&lookAndFeel);
    getLookAndFeel().setDefaultSansSerifTypefaceName ("Lucida Grande");

    settingsPanel = std::make_unique<SettingsComponent> (deviceManager);
    useOpenGL = settings.getBoolValue (SettingsKeys::useOpenGL, true);
    separateProcess = AppSettings::readSeparateProcess (settings);
    childTimeoutSeconds = AppSettings::readChildTimeoutSeconds (settings);

    // Only the slot buttons are set up here; the hardware mute gets its listener below, with the
    // other hardware controls.
    for (auto* b : { &loadButton1, &unloadButton1, &muteButton1, &loadButton2, &unloadButton2, &muteButton2 })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    // The three mutes are toggles. buttonClicked shows a path on the current view while its mute
    // is off.
    for (auto* mute : { &muteButton1, &muteButton2, &muteButtonHardware })
    {
        mute->setClickingTogglesState (true);
        mute->setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
    }

    // The switch sees this component only through the HardwareSwitchHost interface.
    hardwareSwitch = std::make_unique<HardwareSwitch> (static_cast<HardwareSwitchHost&> (*this));
    useHardwareButton.setClickingTogglesState (true);
    useHardwareButton.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (useHardwareButton);
    useHardwareButton.addListener (this);

    latencyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    latencyButton.setColour (juce::TextButton::textColourOffId, gridColour);
    latencyButton.setColour (juce::TextButton::textColourOnId, gridColour.brighter (0.4f));
    // Added hidden; the hardware switch shows it while the path is on.
    addChildComponent (latencyButton);
    latencyButton.addListener (this);

    addAndMakeVisible (muteButtonHardware);
    muteButtonHardware.addListener (this);

    addAndMakeVisible (tabs);

    PluginFileResolver::addFormats (formatManager);

    linearAnalysis = std::make_unique<LinearAnalysisComponent>();
    harmonicAnalysis = std::make_unique<HarmonicAnalysisComponent>();
    hammersteinAnalysis = std::make_unique<HammersteinAnalysisComponent>();
    oscilloscope = std::make_unique<OscilloscopeComponent>();
    dynamics = std::make_unique<DynamicsComponent>();

    // The sine views' frequency sliders choose the test tone that engines made later keep.
    harmonicAnalysis->onTestFrequencyChosen = oscilloscope->onTestFrequencyChosen = dynamics->onTestFrequencyChosen = [this] (double hz) { testFrequency = hz; };
    performance = std::make_unique<PerformanceComponent>();

    // The names follow the order of getViews. viewShown compares a tab name with "Hammerstein", so
    // that name also selects behaviour.
    const char* tabNames[] = { "LinearAnalysis", "HarmonicAnalysis", "Hammerstein", "Oscilloscope", "Dynamics", "Performance" };
    auto views = getViews();
    // false: the tab component does not own the views; the unique_ptr members do.
    for (size_t i = 0; i < views.size(); ++i)
        tabs.addTab (tabNames[i], tabColour, views[i], false);

    // The first tab is selected without sending a change notification.
    tabs.setCurrentTabIndex (0, false);

    for (auto* view : views)
        view->setUseOpenGL (useOpenGL);

    pluginNameLabel.setColour (juce::Label::textColourId, textColour);
    pluginNameLabel.setFont (18.0f * uiScale);
    pluginNameLabel.setJustificationType (juce::Justification::centred);
    pluginNameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (pluginNameLabel);

    versionLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setFont (9.0f * uiScale);
    addAndMakeVisible (versionLabel);

    // The icon buttons are children of the tab component; resized places them along its top edge.
    for (auto* b : { tabs.settings.get(), tabs.camera.get(), tabs.pluginWindow.get(), tabs.parallelOrMinus.get(),
                     tabs.pluginList.get(), tabs.writeTextFile.get(), tabs.LROrMs.get() })
    {
        tabs.addAndMakeVisible (b);
        b->addListener (this);
    }

    settingsPanel->addChangeListener (this);
    settingsPanel->setSize (300, 400);

    // LV2 plug-ins are known by URI only: their folders must be loaded before the stored list
    // is checked and before any of them is instantiated.
    PluginSearchPaths::storeDefaultsWhereMissing (settings, formatManager);
    // The LV2 folders are the stored scan folders plus the "lv2" folder under the reference
    // plug-ins' default folder. They are loaded into the format manager, and also kept as strings
    // in lv2FolderList for child processes and file watching.
    auto lv2Folders = PluginSearchPaths::getScanFolders (settings, "LV2");
    lv2Folders.addIfNotAlreadyThere (ReferencePluginDefaults::getDefaultFolder().getChildFile ("lv2"));
    PluginSearchPaths::loadLv2Folders (formatManager, lv2Folders);

    for (int i = 0; i < lv2Folders.getNumPaths(); ++i)
        lv2FolderList.add (lv2Folders[i].getFullPathName());

    // For each slot n: the watch toggle re-checks file watching, Reload reloads with the current
    // state, and a changed file starts a reload marked as caused by the file.
    for (int n = 1; n <= 2; ++n)
    {
        auto& row = n == 1 ? slotRow1 : slotRow2;
        addChildComponent (row);
        row.watchToggle.onClick = [this, n] { updateSlotRow (n); };
        row.reloadButton.onClick = [this, n] { reloadSlot (n, false); };
        (n == 1 ? fileWatcher1 : fileWatcher2).onChange = [this, n]
        {
            writeLogLine ("The plug-in file of slot " + juce::String (n) + " changed");
            reloadSlot (n, true);
        };
    }

    // restore can drop entries (numPruned) or find the stored value unreadable. In both cases the
    // old value is set aside in a file, and that file's path is logged.
    const auto restored = KnownPluginListStore::restore (knownPluginList, settings, formatManager, SettingsKeys::pluginList);
    if (restored.unreadable || restored.numPruned > 0)
        writeLogLine ("Stored plug-in list " + juce::String (restored.unreadable ? "unreadable" : "pruned by " + juce::String (restored.numPruned))
                      + ", the stored value is kept in " + restored.keptAside.getFullPathName());

    // pluginScanner keeps a raw pointer to the scanner; after setCustomScanner the list owns it.
    auto scanner = std::make_unique<CustomPluginScanner> (&settings, [] (const juce::String& line) { writeLogLine (line); });
    scanner->extraLv2Folders = lv2Folders;
    pluginScanner = scanner.get();
    knownPluginList.setCustomScanner (std::move (scanner));

    // Only when no list was stored: the reference plug-ins are added, and if any were, the list is
    // saved so that later starts restore it instead.
    if (! restored.wasStored)
        if (ReferencePluginDefaults::addTo (knownPluginList, formatManager, ReferencePluginDefaults::getDefaultFolder()) > 0)
            if (auto xml = knownPluginList.createXml())
                settings.setValue (SettingsKeys::pluginList, xml.get());   // scanned once, not at every start

    // From here on, every change to the list is written to the settings by changeListenerCallback.
    knownPluginList.addChangeListener (this);

    pluginBrowser = std::make_unique<CustomPluginListComponent> (formatManager, knownPluginList, deadMansPedalFile, &settings, true);
    // A plug-in picked in the browser comes with slot -1. loadPlugin then takes slot 1 if it is
    // empty and not loading, else slot 2.
    pluginBrowser->loadPlugin = [this] (juce::PluginDescription& description) { loadPlugin (&description, -1, nullptr); };
    pluginBrowser->hidePluginBrowser = [this] { hidePluginBrowser(); };

    versionLabel.setText (versionText, juce::dontSendNotification);

    // A starting value only; resized reads the real depth back from the tab component.
    tabBarDepth = 50;
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (resizer.get());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);

    // Used only for the start size; resized then replaces it with width / 1000.
    uiScale = (float) settings.getDoubleValue (SettingsKeys::scale, 1.0);
    juce::Rectangle<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    // The start size comes from the stored scale and the primary display's usable area. That area
    // stays empty when no display is found.
    auto size = computeStartSize (uiScale, userArea);
    setSize (size.x, size.y);

    applyButtonColours();
    writeLogLine ("Leave MainComponent constructor");

    // After the window is on screen, so a failing plug-in is reported over it.
    juce::Component::SafePointer<MainContentComponent> safeThis (this);
    // The SafePointer turns the call into a no-op if this component is gone by the time the
    // message runs.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->restoreLastLoadedPlugins();
    });
}

MainContentComponent::~MainContentComponent()
{
    // The look-and-feel is released first, so that no component refers to the member lookAndFeel
    // when the members are destroyed.
    setLookAndFeel (nullptr);
    settingsPanel->removeChangeListener (this);
    knownPluginList.removeChangeListener (this);

    // The switch goes early: its destructor stops its timer while its host, this object, is still
    // whole.
    hardwareSwitch.reset();
    fileWatcher1.stop();
    fileWatcher2.stop();

    // Loads in progress end with their children; none of them calls back.
    pendingLoad1.reset();
    pendingLoad2.reset();

    // Child plug-ins lose this listener, so that a child ending during destruction cannot call
    // changeListenerCallback.
    for (int n = 1; n <= 2; ++n)
        if (auto* child = childPlugin (n))
            child->removeChangeListener (this);

    // The browser listens to the list and may be scanning into it: it goes first.
    pluginBrowser.reset();

    // Each engine gets up to 5 s to stop before settings are saved and windows closed. The objects
    // themselves are destroyed at the end.
    for (auto* thread : { &thread1, &thread2, &hardwareThread })
        if (*thread != nullptr)
            (*thread)->stopThread (5000);

    if (hardwareProcessor != nullptr)
        hardwareProcessor->stopped = true;

    // Settings are touched only when the properties object exists.
    if (appProperties != nullptr)
    {
        // The slots' plug-ins are remembered as they come and go; a normal end only says so.
        // A question about a crashed run that is still open comes again at the next start.
        if (crashQuestions.empty())
            appProperties->getUserSettings()->removeValue (SettingsKeys::pluginRunNotEnded);

        // Without a device state (the device manager was never opened this run) the user's
        // stored set-up must survive: only a real state replaces it.
        if (auto state = deviceManager.createStateXml())
            appProperties->getUserSettings()->setValue (SettingsKeys::audioSettings, state.get());

        appProperties->saveIfNeeded();
    }

    // The settings panel's device selector listens to deviceManager, which is destroyed with
    // this component's members: panel and windows must go first.
    settingsWindow.reset();
    settingsPanel.reset();

    tooltipWindow.reset();
    pluginWindow1.reset();
    pluginWindow2.reset();

    closeProgramLog();

    // Engines go before the plug-ins they measure.
    thread1.reset();
    thread2.reset();
    hardwareThread.reset();
    // The hardware processor goes last, after the hardware engine that might use it.
    hardwareProcessor.reset();
}

//==============================================================================
std::vector<ParentTabComponent*> MainContentComponent::getViews() const
{
    // Same order as the tab names in the constructor, which pairs views[i] with tabNames[i].
    return { linearAnalysis.get(), harmonicAnalysis.get(), hammersteinAnalysis.get(),
             oscilloscope.get(), dynamics.get(), performance.get() };
}

ParentTabComponent* MainContentComponent::getCurrentView() const
{
    // Null when the current tab's content is not a ParentTabComponent.
    return dynamic_cast<ParentTabComponent*> (tabs.getCurrentContentComponent());
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (textColour);
}

void MainContentComponent::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    // The slot buttons fit inside the bar with 5 px above and below. With the default depth of 50
    // they are 40 px high.
    tabBarDepth = tabs.getTabBarDepth();
    // The scale follows the width: 1000 px gives 1.0 and 1500 px gives 1.5. The fonts and icon
    // spacing below scale with it.
    uiScale = (float) w / 1000.0f;

    loadButton1.setBounds (5, 5, 150, tabBarDepth - 10);
    auto b = loadButton1.getHeight();
    auto y = loadButton1.getY();

    // Mute and unload are squares as tall as the load button.
    muteButton1.setBounds (loadButton1.getRight() + 3, y, b, b);
    unloadButton1.setBounds (muteButton1.getRight() + 3, y, b, b);
    loadButton2.setBounds (unloadButton1.getRight() + 10, y, 150, b);
    muteButton2.setBounds (loadButton2.getRight() + 3, y, b, b);
    unloadButton2.setBounds (muteButton2.getRight() + 3, y, b, b);
    useHardwareButton.setBounds (unloadButton2.getRight() + 10, y, 150, b);
    muteButtonHardware.setBounds (useHardwareButton.getRight() + 3, y, b, b);
    // The latency button has a fixed 90 × 20 size whatever the scale.
    latencyButton.setBounds (muteButtonHardware.getRight() + 3, y, 90, 20);

    // The slots' lines sit between the tab bar and the graph, left of the view's controls.
    slotRow1.setBounds (5, tabBarDepth + 34, (int) (0.62f * (float) w), 20);
    slotRow2.setBounds (5, slotRow1.getBottom() + 2, (int) (0.62f * (float) w), 20);

    resizer->setBounds (w - 16, h - 16, 16, 16);
    tabs.setBounds (0, tabBarDepth, w, h - tabBarDepth);
    if (pluginBrowser != nullptr)
        pluginBrowser->setBounds (tabs.getBounds());

    // The icons are placed from the right edge. Example: width 1500 at scale 1.5 puts settings at
    // 1500 − 42 = 1458, and each next icon 45 px further left.
    auto x = (int) ((float) w - 28.0f * uiScale);
    tabs.settings->setBounds (x, 0, 28, 28);
    for (auto* button : { tabs.LROrMs.get(), tabs.parallelOrMinus.get(), tabs.camera.get(),
                          tabs.pluginWindow.get(), tabs.pluginList.get() })
    {
        x = (int) ((float) x - 30.0f * uiScale);
        button->setBounds (x, 0, 28, 28);
    }
    x = (int) ((float) x - 30.0f * uiScale);
    // The text export sits one step further left, 2 px lower than the others.
    tabs.writeTextFile->setBounds (x, 2, 28, 28);

    pluginNameLabel.setBounds ((int) (0.25f * (float) w), 2 * tabBarDepth, (int) (0.5f * (float) w), (int) (50.0f * uiScale));
    pluginNameLabel.setFont (18.0f * uiScale);
    // Moving the label and changing its font changes where its text lies, so whether a slot
    // message covers it is checked again.
    updatePluginNameLabelVisibility();
    versionLabel.setBounds ((int) (3.0f * uiScale), (int) ((float) h - 15.0f * uiScale), (int) (60.0f * uiScale), (int) (9.0f * uiScale));
    versionLabel.setFont (9.0f * uiScale);

    // Every resize stores the scale; the next start reads it back before computing the start size.
    getAppProperties().getUserSettings()->setValue (SettingsKeys::scale, (double) uiScale);
    getAppProperties().saveIfNeeded();
}

void MainContentComponent::timerCallback()
{
    // Labels and figures follow the engines: each showing view looks at them and repaints only
    // what changed, in its own area (a whole-window repaint would take every graph's
    // background again and upload it as a texture).
    for (auto* view : getViews())
        if (view != nullptr)
            view->watchFigures();
}

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    // Mute buttons act on the current view only; the other tabs keep their own show flags.
    auto* view = getCurrentView();

    if (button == &loadButton1)             loadPlugin (nullptr, 1, nullptr);
    else if (button == &loadButton2)        loadPlugin (nullptr, 2, nullptr);
    else if (button == &unloadButton1)      { unloadPlugin (1); muteButton1.setToggleState (false, juce::dontSendNotification); }
    else if (button == &unloadButton2)      { unloadPlugin (2); muteButton2.setToggleState (false, juce::dontSendNotification); }
    else if (button == &muteButton1)        { if (view != nullptr) view->showFirstSlot = ! muteButton1.getToggleState(); }
    else if (button == &muteButton2)        { if (view != nullptr) view->showSecondSlot = ! muteButton2.getToggleState(); }
    else if (button == &muteButtonHardware) { if (view != nullptr) view->showHardware = ! muteButtonHardware.getToggleState(); }
    else if (button == &useHardwareButton)  hardwareSwitch->setHardwareEnabled (useHardwareButton.getToggleState());
    else if (button == &latencyButton)      hardwareSwitch->measureLatency();
    else if (button == tabs.settings.get()) openSettingsWindow();
    else if (button == tabs.pluginList.get()) showPluginBrowser();
    else if (button == tabs.pluginWindow.get()) togglePluginWindows();
    else if (button == tabs.camera.get()) Exporter::saveScreenshot (*this, versionLabel.getY(), view);
    else if (button == tabs.writeTextFile.get()) Exporter::writeTextFile (view);
    else if (button == tabs.LROrMs.get())
    {
        // Engines that exist get the toggle under their resultLock. Engines built later get it
        // through connectAudioThread.
        for (auto* thread : { thread1.get(), thread2.get(), hardwareThread.get() })
        {
            if (thread != nullptr)
            {
                const juce::ScopedLock sl (thread->resultLock);
                thread->midSide = tabs.LROrMs->getToggleState();
            }
        }
    }
    else if (button == tabs.parallelOrMinus.get())
    {
        // The difference flag is set on every view, not only on the visible one.
        for (auto* v : getViews())
            v->showDifference = tabs.parallelOrMinus->getToggleState();
    }
}

// The stored device set-up is given to the device manager the first time this window opens.
// Passing true falls back to the default device when the stored one fails.
void MainContentComponent::openSettingsWindow()
{
    if (! settingsOpened)
    {
        auto stored = getAppProperties().getUserSettings()->getXmlValue (SettingsKeys::audioSettings);
        deviceManager.initialise (2, 2, stored.get(), true, {}, nullptr);
        settingsOpened = true;
    }

    // Each call makes a new window, and the assignment destroys any previous one. The panel stays
    // owned here because setContentNonOwned is used.
    settingsWindow = std::make_unique<SettingsWindow> (juce::Colour (0xff555555));
    settingsWindow->setContentNonOwned (settingsPanel.get(), true);
    settingsWindow->setTopLeftPosition (150, 150);
    settingsWindow->setVisible (true);
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == settingsPanel.get())
    {
        applySettings();
    }
    else if (thread1 != nullptr && source == thread1.get())
    {
        // Changes from slot 1's engine set the pace of the figure checks: 1 s when mode 3 with
        // signal type 7 (what the code calls burstsRunning), else 100 ms.
        const bool burstsRunning = thread1->getAnalysisMode() == 3 && thread1->getSignalType() == 7;
        startTimer (burstsRunning ? 1000 : 100);
    }
    else if (auto* child = dynamic_cast<ChildProcessPlugin*> (source))
    {
        // A failure is acted on once: slotFailed puts the fault in the row, and hasFault keeps
        // later notifications from repeating it.
        for (int n = 1; n <= 2; ++n)
            if (child == childPlugin (n) && child->hasFailed() && ! (n == 1 ? slotRow1 : slotRow2).hasFault())
                slotFailed (n);
    }
    else if (source == &knownPluginList)
    {
        // Every change to the list rewrites the stored list.
        if (auto xml = knownPluginList.createXml())
            getAppProperties().getUserSettings()->setValue (SettingsKeys::pluginList, xml.get());
    }
}

void MainContentComponent::applySettings()
{
    // The view stops drawing while the engines are rebuilt and resumes after the loop.
    auto* view = getCurrentView();
    suspendView (view);

    int backgroundIndex;
    {
        // The values are copied under the panel's leaf lock and used only after it is released.
        const juce::ScopedLock sl (settingsPanel->getLock());
        sampleRateSetting = settingsPanel->getSampleRate();
        separateProcess = settingsPanel->getSeparateProcess();
        fftSize = AppSettings::fftSizeForQuality (settingsPanel->getQuality());
        backgroundIndex = settingsPanel->getBackgroundIndex();
    }

    // For the hardware entry createAudioThread ignores the slot number and uses the hardware
    // members.
    struct Path { std::shared_ptr<AudioThread>& thread; juce::AudioProcessor* processor; int slot; bool hardware; };
    Path paths[] = { { thread1, plugin1.get(), 1, false },
                     { thread2, plugin2.get(), 2, false },
                     { hardwareThread, hardwareProcessor.get(), 0, true } };

    for (auto& path : paths)
    {
        // A path with no engine stays without one; this loop only rebuilds engines that exist.
        if (path.thread == nullptr)
            continue;

        // The old engine stops before its processor is prepared again, waiting up to 5 s.
        path.thread->stopThread (5000);

        // A plug-in whose child process has gone has nothing left to measure.
        if (auto* child = dynamic_cast<ChildProcessPlugin*> (path.processor); child != nullptr && child->hasFailed())
            continue;

        if (path.processor != nullptr)
        {
            // The new rate and the quality's block size are set, and the old resources released,
            // before createAudioThread prepares the processor through a new engine.
            path.processor->setRateAndBufferSizeDetails (sampleRateSetting, fftSize);
            path.processor->releaseResources();
            // The new engine replaces the member, and connectAudioThread hands it to every view.
            createAudioThread (path.slot, path.hardware);
        }
    }

    resumeView (view);

    // Colours change only after the engines are back, with the view drawing again.
    ColourScheme::forIndex (backgroundIndex, false).makeCurrent();
    applyButtonColours();

    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        if (auto* tab = dynamic_cast<ParentTabComponent*> (tabs.getTabContentComponent (i)))
            tab->applyColourScheme();

        tabs.setTabBackgroundColour (i, tabColour);
    }

    latencyButton.setColour (juce::TextButton::textColourOnId, gridColour.brighter (0.4f));
    latencyButton.setColour (juce::TextButton::textColourOffId, gridColour);
    pluginNameLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setColour (juce::Label::textColourId, textColour);

    repaint();
    sendChangeMessage();
}

void MainContentComponent::applyButtonColours()
{
    // Only a pure white background gets the light button colours; every other scheme takes the
    // look-and-feel's colours.
    const bool white = backgroundColour == juce::Colours::white;

    for (auto* b : { &loadButton1, &loadButton2, &muteButton1, &muteButton2, &unloadButton1,
                     &unloadButton2, &useHardwareButton, &muteButtonHardware })
    {
        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::textColourOnId, juce::TextButton::textColourOffId })
        {
            if (white)
                b->setColour (id, id == juce::TextButton::buttonColourId ? juce::Colours::white : textColour);
            else
                b->setColour (id, lookAndFeel.findColour (id));
        }
    }

    useHardwareButton.setColour (juce::TextButton::buttonOnColourId, white ? hardwareOnLight : hardwareOnDark);
}

//==============================================================================
void MainContentComponent::viewShown (ParentTabComponent& view, const juce::String& tabName)
{
    // The hardware path restarts its Hammerstein sweep with its own settings, clearing old captures.
    if (tabName == "Hammerstein")
        if (auto hardware = view.hardwareThread.lock())
            hardware->setHammersteinSweep (hardware->hammersteinDuration, hardware->hammersteinStart, hardware->hammersteinEnd);

    // The view's mode is pushed to the engines before its controls are read back from them, so the
    // controls show what now runs.
    view.applyModeToThreads();
    view.updateControlsFromThread();
}

//==============================================================================
void MainContentComponent::suspendView (ParentTabComponent* view)
{
    if (view != nullptr)
        view->suspendDrawing();
}

void MainContentComponent::resumeView (ParentTabComponent* view)
{
    if (view != nullptr)
        view->resumeDrawing();
}

juce::OwnedArray<juce::PluginDescription> MainContentComponent::findPluginsInFile (const juce::String& fileOrIdentifier)
{
    // Each candidate is copied into an owned description, so a menu item index can pick one later.
    juce::OwnedArray<juce::PluginDescription> candidates;

    for (auto& description : PluginFileResolver::findCandidates (formatManager, fileOrIdentifier))
        candidates.add (new juce::PluginDescription (description));

    return candidates;
}

void MainContentComponent::loadPlugin (juce::PluginDescription* description, int slot, juce::MemoryBlock* state)
{
    // The browser is hidden first, which also lets the graph draw again.
    hidePluginBrowser();

    if (description == nullptr)
    {
        // The dialog starts in the last opened folder; without one, in an existing plug-in folder
        // from the search paths; failing that, in the home folder.
        auto lastDir = getAppProperties().getUserSettings()->getValue (SettingsKeys::lastOpenedDir);
        auto startFolder = lastDir.isNotEmpty() ? juce::File (lastDir)
                                                : PluginSearchPaths::findExistingPluginFolder (*getAppProperties().getUserSettings(), formatManager);
        if (startFolder == juce::File())
            startFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        // LV2 plug-ins are folders: both files and folders can be chosen.
        juce::FileChooser chooser ("Open an audio plugin...", startFolder, {}, true);
        // showDialog runs a modal loop, so no lock of 2–7 may be held here (LockOrder.h).
        if (! chooser.showDialog (juce::FileBrowserComponent::openMode
                                    | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectDirectories, nullptr))
            return;

        loadPluginFile (chooser.getResult(), slot);
        return;
    }

    PluginInstantiation::Failure failure;

    if (PluginInstantiation::refuses (*description, failure))
    {
        showWarningBox (failure.title, failure.message);
        return;
    }

    // An explicit 1 or 2 wins. Any other value takes slot 1 when slot 1 has no plug-in and no
    // pending load, else slot 2. For example, -1 with slot 1 loaded gives 2.
    const int n = (slot == 1 || (slot != 2 && plugin1 == nullptr && pendingLoad1 == nullptr)) ? 1 : 2;

    LoadRequest request;
    request.description = *description;

    // A state is given only when one is restored along with the plug-in.
    if (state != nullptr)
        request.state.state = *state;

    startLoad (n, std::move (request));
}

void MainContentComponent::startLoad (int n, LoadRequest request)
{
    // A newer choice replaces a load still in progress.
    cancelLoad (n);

    // Remembered before any code of it runs: should it take the program down, the next start
    // offers it again.
    rememberSlot (n, &request.description);

    if (separateProcess)
    {
        // The child loads while the window goes on: the slot's plug-in (if any) keeps being
        // measured until the new one is there.
        ChildProcessPlugin::Options options;
        options.workerExecutable = childWorker;
        options.timeoutSeconds = childTimeoutSeconds;
        options.lv2Folders = lv2FolderList;

        auto& row = n == 1 ? slotRow1 : slotRow2;
        // The row shows "Loading…", and updateSlotRow below makes it visible because a load is now
        // pending.
        row.showMessage ("Loading " + request.description.name + "...", false);

        // A copy is taken because the same expression moves request into the callback, so the
        // argument list cannot safely read from request.
        auto description = request.description;
        (n == 1 ? pendingLoad1 : pendingLoad2) = std::make_unique<ChildProcessPluginLoad> (
            description, sampleRateSetting, fftSize, options,
            [this, n, request = std::move (request)] (ChildProcessPluginLoad::Outcome outcome) mutable
            {
                // Only the slot's current load calls back: a replaced or cancelled one is gone.
                auto finished = std::move (n == 1 ? pendingLoad1 : pendingLoad2);
                juce::ignoreUnused (finished);   // goes when this call ends, not before
                // The load's result goes to the same finishLoad as the in-process path.
                finishLoad (n, request, std::move (outcome.plugin), outcome.failure, outcome.childFault);
            });

        updateSlotRow (n);
        return;
    }

    // In process the slot's engine stops before the new plug-in is made (the view draws
    // nothing of it meanwhile).
    auto* view = getCurrentView();
    // On this path the view stops drawing before the engine and the plug-in change.
    suspendView (view);

    auto& thread = n == 1 ? thread1 : thread2;

    if (thread != nullptr)
    {
        // The slot has no engine while the new instance is made.
        thread->stopThread (5000);
        thread.reset();
    }

    PluginInstantiation::Failure failure;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    {
        // The step covers instantiation only, and it ends before finishLoad runs.
        const CrashNote::ScopedStep step (n, request.description.name, CrashNote::Step::loading);
        instance = PluginInstantiation::create (formatManager, request.description, sampleRateSetting, fftSize, failure);
    }

    // childFault is false, so a failure on this path shows a warning box rather than a row
    // message.
    finishLoad (n, request, std::move (instance), failure, false);
    resumeView (view);
}

void MainContentComponent::cancelLoad (int n)
{
    auto& pending = n == 1 ? pendingLoad1 : pendingLoad2;

    if (pending == nullptr)
        return;

    writeLogLine ("Slot " + juce::String (n) + ": loading " + pending->getDescription().name + " cancelled");
    pending.reset();   // kills its child; its answer never comes

    auto& row = n == 1 ? slotRow1 : slotRow2;
    // A fault message stays; only "Loading…" text is cleared.
    if (! row.hasFault())
        row.clearMessage();

    updateSlotRow (n);
}

void MainContentComponent::finishLoad (int n, const LoadRequest& request, std::unique_ptr<juce::AudioPluginInstance> instance,
                                       const PluginInstantiation::Failure& failure, bool childFault)
{
    // Both load paths end here, and the view is suspended across the whole swap.
    auto* view = getCurrentView();
    suspendView (view);

    auto& thread = n == 1 ? thread1 : thread2;
    auto& plugin = n == 1 ? plugin1 : plugin2;
    auto& window = n == 1 ? pluginWindow1 : pluginWindow2;
    auto& slotDescription = n == 1 ? description1 : description2;
    auto& row = n == 1 ? slotRow1 : slotRow2;
    const auto* description = &request.description;

    // The engine of the plug-in being replaced (an in-process load has stopped it already).
    if (thread != nullptr)
    {
        thread->stopThread (5000);
        thread.reset();
    }

    if (instance == nullptr)
    {
        // Undoes startLoad's rememberSlot: the slot is remembered as the plug-in still in it, or
        // forgotten when it was empty.
        rememberSlot (n, plugin != nullptr ? &slotDescription : nullptr);

        // A child that crashed or hung is reported in the slot's line, with "Reload".
        if (childFault)
        {
            // The watch toggle is set only for an empty slot, so that Reload of the failed file
            // follows the request's choice, or watches by default in separate-process mode.
            if (plugin == nullptr)
                row.watchToggle.setToggleState (request.keepsWatchToggle ? request.watchToggle : separateProcess,
                                                juce::dontSendNotification);

            (n == 1 ? retryDescription1 : retryDescription2) = *description;
            (n == 1 ? retryState1 : retryState2) = request.state;
            // Only the text after the first "Error: " is logged and shown in the row.
            writeLogLine ("Slot " + juce::String (n) + ": " + failure.message.fromFirstOccurrenceOf ("Error: ", false, false));
            row.showMessage (failure.message.fromFirstOccurrenceOf ("Error: ", false, false), true);
            updateSlotRow (n);
        }
        else
        {
            row.clearMessage();
            updateSlotRow (n);
            showWarningBox (failure.title, failure.message);
        }

        // The plug-in already in the slot stays, and goes on being measured (unless its
        // child has gone).
        auto* child = childPlugin (n);
        // The old engine was stopped above, so a plug-in that stays needs a new one, unless its
        // child has failed.
        if (plugin != nullptr && (child == nullptr || ! child->hasFailed()))
            createAudioThread (n, false);

        resumeView (view);
        return;
    }

    if (window != nullptr)
    {
        // The old editor closes before the new state is restored and the old plug-in is unloaded.
        const CrashNote::ScopedStep step (n, plugin->getName(), CrashNote::Step::closingEditor);
        window.reset();
    }

    // The figure timer pauses while the slot changes; it restarts at 100 ms below.
    stopTimer();

    // The state goes into the new instance before the old instance is destroyed.
    if (! request.state.isEmpty())
    {
        const CrashNote::ScopedStep step (n, description->name, CrashNote::Step::restoringState);
        request.state.restoreInto (*instance);
    }

    if (plugin != nullptr)
    {
        // A child-process plug-in stops its child before the instance is destroyed.
        if (auto* child = childPlugin (n))
        {
            child->removeChangeListener (this);
            child->stopChild();
        }

        const CrashNote::ScopedStep step (n, plugin->getName(), CrashNote::Step::unloading);
        plugin.reset();
    }

    // A plug-in new to the slot watches its file by default when it runs in a separate process.
    if (request.keepsWatchToggle)
        row.watchToggle.setToggleState (request.watchToggle, juce::dontSendNotification);
    else if (slotDescription.fileOrIdentifier != description->fileOrIdentifier || slotDescription.uniqueId != description->uniqueId
              || slotDescription.pluginFormatName != description->pluginFormatName)
        row.watchToggle.setToggleState (separateProcess, juce::dontSendNotification);

    plugin = std::move (instance);
    CrashNote::getInstance().setLoaded (n, plugin->getName());

    // Listening lets a later child fault reach changeListenerCallback.
    if (auto* child = childPlugin (n))
        child->addChangeListener (this);

    (n == 1 ? retryDescription1 : retryDescription2) = juce::PluginDescription();
    (n == 1 ? retryState1 : retryState2) = PluginStateSnapshot();

    // A reload reports itself in the log and in the row; a fresh load clears any old message.
    if (request.isReload)
    {
        const auto text = "Reloaded " + plugin->getName() + (request.becauseFileChanged ? " (file changed)" : "");
        writeLogLine ("Slot " + juce::String (n) + ": " + text);
        row.showMessage (text, false);
    }
    else
    {
        row.clearMessage();
    }

    // Restarted after the swap, at 100 ms until slot 1's engine sets the pace.
    startTimer (100);

    slotDescription = *description;
    // Adding to the known list triggers the listener that saves the list.
    knownPluginList.addType (*description);

    // The engine is built only once the new plug-in is in the slot.
    createAudioThread (n, false);

    if (auto* child = childPlugin (n))
    {
        // The child shows the editor in a window of its own.
        child->openWindow (n, false);
    }
    else
    {
        const CrashNote::ScopedStep step (n, plugin->getName(), CrashNote::Step::openingEditor);
        // The window's close callback resets this slot's window member.
        window = std::make_unique<PluginWindow> (plugin->getName(), n, *plugin, [this, n] { closePluginWindow (n); }, false);
        window->toFront (true);
    }

    updateSlotRow (n);

    (n == 1 ? loadButton1 : loadButton2).setButtonText (plugin->getName());

    sendChangeMessage();
    updatePluginNameLabel();
    resumeView (view);
    repaint();
}

void MainContentComponent::loadPluginFile (const juce::File& file, int slot)
{
    // Probing a file and asking which of its plug-ins to load touch no view or engine: no
    // curve lock is held here, because the menu's modal loop lets every GL render thread take
    // the message-manager lock and then wait for the curve locks (see LockOrder.h).
    getAppProperties().getUserSettings()->setValue (SettingsKeys::lastOpenedDir,
                                                    file.getParentDirectory().getFullPathName());
    getAppProperties().saveIfNeeded();

    // AAX bundles are refused before any probing.
    if (file.getFileExtension() == ".aaxplugin")
    {
        showWarningBox ("AAX plugins cannot be loaded", "Please select a supported format");
        return;
    }

    auto candidates = findPluginsInFile (file.getFullPathName());

    if (candidates.isEmpty())
    {
        showWarningBox ("Could not open the plugin", "Please select a supported format");
        return;
    }

    int chosen = 0;

    // A menu appears only with more than one candidate. Item ids run 1..n, and 0 means the menu
    // was dismissed.
    if (candidates.size() > 1)
    {
        juce::PopupMenu menu;
        for (int i = 0; i < candidates.size(); ++i)
            menu.addItem (i + 1, candidates[i]->name);

        const auto result = showFormatMenu (menu);
        if (result <= 0 || result > candidates.size())
            return;

        chosen = result - 1;
    }

    // The pointer stays valid for the call, because candidates lives until this function returns.
    loadPlugin (candidates[chosen], slot, nullptr);
}

// Unloading covers three cases: a pending load, an empty slot that only shows a fault, and a
// loaded plug-in.
void MainContentComponent::unloadPlugin (int slot)
{
    // A load in progress ends with the slot's plug-in.
    if ((slot == 1 ? pendingLoad1 : pendingLoad2) != nullptr)
    {
        cancelLoad (slot == 1 ? 1 : 2);

        // With no plug-in behind the cancelled load, the slot is forgotten.
        if ((slot == 1 ? plugin1 : plugin2) == nullptr)
            rememberSlot (slot == 1 ? 1 : 2, nullptr);
    }

    // An empty slot has nothing to unload; only a fault message and its retry data are cleared.
    if ((slot == 1 && plugin1 == nullptr) || (slot != 1 && plugin2 == nullptr))
    {
        // A load that failed in a child process leaves only its message to take away.
        auto& row = slot == 1 ? slotRow1 : slotRow2;
        if (row.hasFault())
        {
            row.clearMessage();
            (slot == 1 ? retryDescription1 : retryDescription2) = juce::PluginDescription();
            (slot == 1 ? retryState1 : retryState2) = PluginStateSnapshot();
            updateSlotRow (slot == 1 ? 1 : 2);
        }

        return;
    }

    auto* view = getCurrentView();
    suspendView (view);

    // The views drop the engine before it stops, so none of them draws it afterwards.
    for (auto* v : getViews())
    {
        if (slot == 1) v->setFirstSlotThread ({});
        else           v->setSecondSlotThread ({});
    }

    const int n = slot == 1 ? 1 : 2;
    auto& thread = n == 1 ? thread1 : thread2;

    // A plug-in in a child process goes first, so that an engine waiting for a hung one is
    // free at once.
    if (auto* child = childPlugin (n))
    {
        child->removeChangeListener (this);
        child->stopChild();
    }

    if (thread != nullptr)
    {
        thread->stopThread (5000);
        thread.reset();
    }

    {
        auto& plugin = n == 1 ? plugin1 : plugin2;
        // The name is copied because the steps below outlive the instance's destruction.
        const auto name = plugin->getName();

        {
            const CrashNote::ScopedStep step (n, name, CrashNote::Step::closingEditor);
            (n == 1 ? pluginWindow1 : pluginWindow2).reset();
        }

        if (auto* child = childPlugin (n))
            child->removeChangeListener (this);

        const CrashNote::ScopedStep step (n, name, CrashNote::Step::unloading);
        plugin.reset();
    }

    // The slot is cleared everywhere it is recorded: crash note, settings, row, retry data,
    // description and button text.
    CrashNote::getInstance().setLoaded (n, {});
    rememberSlot (n, nullptr);
    (n == 1 ? slotRow1 : slotRow2).clearMessage();
    (n == 1 ? retryDescription1 : retryDescription2) = juce::PluginDescription();
    (n == 1 ? retryState1 : retryState2) = PluginStateSnapshot();
    (n == 1 ? description1 : description2) = juce::PluginDescription();
    (n == 1 ? loadButton1 : loadButton2).setButtonText (n == 1 ? "Load #1 (file)" : "Load #2 (file)");

    updateSlotRow (n);
    updatePluginNameLabel();

    // The view's controls are read back, now without this slot's engine.
    if (view != nullptr)
    {
        view->updateControlsFromThread();
        resumeView (view);
    }

    sendChangeMessage();
    repaint();
}

void MainContentComponent::createAudioThread (int slot, bool hardware)
{
    // The Hammerstein analysis must not run on an engine that is being replaced.
    hammersteinAnalysis->stopAnalysisTimer();

    {
        // Lock 2 of LockOrder.h covers making the engine, handing it to the views and starting it.
        const juce::ScopedLock sl (threadSwapLock);

        juce::AudioProcessor* processor = hardware ? static_cast<juce::AudioProcessor*> (hardwareProcessor.get())
                                                   : (slot == 1 ? plugin1.get() : plugin2.get());
        auto& member = hardware ? hardwareThread : (slot == 1 ? thread1 : thread2);

        // Without a processor the member is left as it is and the analysis timer restarts.
        if (processor == nullptr)
        {
            hammersteinAnalysis->startAnalysisTimer();
            return;
        }

        // The assignment drops this object's share of the previous engine.
        member = EngineFactory::create (*processor, sampleRateSetting, fftSize, getAppProperties().getUserSettings());
        connectAudioThread (member);

        // The hardware processor may be prepared already.
        if (hardware)
        {
            // The second argument is true only for the hardware processor; the slot path also
            // records a preparing step.
            EngineFactory::prepareAndStart (*member, true);
        }
        else
        {
            const CrashNote::ScopedStep step (slot, processor->getName(), CrashNote::Step::preparing);
            EngineFactory::prepareAndStart (*member, false);
        }
    }

    hammersteinAnalysis->startAnalysisTimer();

    // The mode and controls are synced after the lock is released.
    if (auto* view = getCurrentView())
    {
        view->applyModeToThreads();
        view->updateControlsFromThread();
    }
}

void MainContentComponent::setHardwareProcessor (std::unique_ptr<HardwareCallbackProcessor> processor)
{
    hardwareProcessor = std::move (processor);
}

std::unique_ptr<HardwareCallbackProcessor> MainContentComponent::takeHardwareProcessor()
{
    // Leaves hardwareProcessor null.
    return std::move (hardwareProcessor);
}

bool MainContentComponent::removeHardwareEngine()
{
    if (hardwareThread == nullptr)
        return true;

    // Waits up to 5 s, and the result is what this call returns. The views still drop the engine,
    // and it is reset under threadSwapLock, even when it did not stop.
    const bool stoppedInTime = hardwareThread->stopThread (5000);

    for (auto* view : getViews())
        view->setHardwareThread ({});

    // The engine stops notifying this object before it is dropped.
    hardwareThread->removeChangeListener (this);

    {
        const juce::ScopedLock sl (threadSwapLock);
        hardwareThread.reset();
    }

    return stoppedInTime;
}

void MainContentComponent::connectAudioThread (const std::shared_ptr<AudioThread>& thread)
{
    if (thread == nullptr)
        return;

    // The factory gave the stored burst parameters and pace; the settings panel's pace is the
    // one in force.
    {
        const juce::ScopedLock sl (settingsPanel->getLock());
        thread->speed = settingsPanel->getSpeed();
    }

    for (auto* view : getViews())
    {
        // Compared with the three members to find the engine's path; an engine that matches none
        // reaches no view.
        if (thread == thread1)              view->setFirstSlotThread (thread);
        else if (thread == thread2)         view->setSecondSlotThread (thread);
        else if (thread == hardwareThread)  view->setHardwareThread (thread);
    }

    // The bursts are those of the dynamics view (held to what the engine can take).
    if (dynamics != nullptr)
        dynamics->applyBurstParametersTo (*thread);

    // The test tone keeps its frequency whatever the engine's rate and block length.
    EngineFactory::setSinePeriods (*thread, SinePeriods::forFrequency (testFrequency, thread->sampleRate, thread->blockSize));

    // Every engine measures the channels the L/R–M/S toggle shows, including engines built
    // after a settings change or a load.
    EngineFactory::setMidSide (*thread, tabs.LROrMs->getToggleState());

    // This is how changeListenerCallback receives slot 1's engine changes.
    thread->addChangeListener (this);
}

void MainContentComponent::closePluginWindow (int slot)
{
    (slot == 1 ? pluginWindow1 : pluginWindow2).reset();
}

void MainContentComponent::togglePluginWindows()
{
    const std::tuple<int, std::unique_ptr<PluginWindow>&, juce::AudioPluginInstance*> slots[] = {
        { 1, pluginWindow1, plugin1.get() }, { 2, pluginWindow2, plugin2.get() } };

    auto childWindowOpen = [this] (int n) { auto* child = childPlugin (n); return child != nullptr && child->isWindowOpen(); };

    // One click toggles every editor: if any editor (in process or in a child) is open, all close;
    // only when none is open do all open.
    if (pluginWindow1 != nullptr || pluginWindow2 != nullptr || childWindowOpen (1) || childWindowOpen (2))
    {
        for (auto& [n, window, plugin] : slots)
        {
            if (window != nullptr)
            {
                const CrashNote::ScopedStep step (n, plugin != nullptr ? plugin->getName() : juce::String(), CrashNote::Step::closingEditor);
                window.reset();
            }

            if (auto* child = childPlugin (n))
                child->closeWindow();
        }

        return;
    }

    // Holding Ctrl asks for the generic editor.
    const bool generic = juce::ModifierKeys::currentModifiers.isCtrlDown();

    for (auto& [n, window, plugin] : slots)
    {
        if (auto* child = childPlugin (n))
        {
            // A child that has failed opens no window.
            if (! child->hasFailed())
                child->openWindow (n, generic);
        }
        else if (plugin != nullptr)
        {
            const CrashNote::ScopedStep step (n, plugin->getName(), CrashNote::Step::openingEditor);
            window = std::make_unique<PluginWindow> (plugin->getName(), n, *plugin, [this, n] { closePluginWindow (n); }, generic);
            window->toFront (true);
        }
    }
}

// Storing a description also sets the run-not-ended flag; forgetting a slot leaves that flag as it
// is.
void MainContentComponent::rememberSlot (int n, const juce::PluginDescription* description)
{
    auto& settings = *getAppProperties().getUserSettings();
    const auto* key = n == 1 ? SettingsKeys::loadedPlugin1Desc : SettingsKeys::loadedPlugin2Desc;

    if (description != nullptr)
    {
        if (auto xml = description->createXml())
            settings.setValue (key, xml.get());

        settings.setValue (SettingsKeys::pluginRunNotEnded, true);
    }
    else
    {
        settings.removeValue (key);
    }

    // On disk before the plug-in's code runs: a crash gives no chance to save later.
    getAppProperties().saveIfNeeded();
}

void MainContentComponent::restoreLastLoadedPlugins()
{
    auto& settings = *getAppProperties().getUserSettings();

    // Restoring is on unless the user switched it off.
    if (! settings.getBoolValue (SettingsKeys::loadLastLoadedPlugin, true))
        return;

    for (int n = 1; n <= 2; ++n)
    {
        auto key = n == 1 ? SettingsKeys::loadedPlugin1Desc : SettingsKeys::loadedPlugin2Desc;
        auto xml = settings.getXmlValue (key);

        if (xml == nullptr)
            continue;

        juce::PluginDescription description;

        // An unreadable description is never loaded.
        if (! description.loadFromXml (*xml))
        {
            // Forgotten, so that it is reported this once only.
            rememberSlot (n, nullptr);
            showWarningBox ("Plugin could not be loaded", "Error: the stored description of plugin #" + juce::String (n) + " is unreadable");
            continue;
        }

        // After a crashed run, each stored plug-in is queued as a question instead of being
        // loaded.
        if (lastRunEndedUnexpectedly)
        {
            crashQuestions.emplace_back (n, description);
            continue;
        }

        // A plug-in that doesn't come back is forgotten by the failed load, and reported once.
        loadPlugin (&description, n, nullptr);

        // In process the load has finished by now; a child load is still pending, so it is not
        // reported as failed.
        if ((n == 1 ? plugin1 : plugin2) == nullptr && (n == 1 ? pendingLoad1 : pendingLoad2) == nullptr)
            writeLogLine ("Could not restore " + description.name + " into slot " + juce::String (n));
    }

    askAboutPluginsOfACrashedRun();
}

// One question at a time: each answer removes the front entry and then asks about the next, so two
// crashed slots give two boxes in turn.
void MainContentComponent::askAboutPluginsOfACrashedRun()
{
    if (crashQuestions.empty())
        return;

    const auto [n, description] = crashQuestions.front();
    writeLogLine ("The last run ended unexpectedly with " + description.name + " in slot " + juce::String (n));

    juce::Component::SafePointer<MainContentComponent> safeThis (this);

    askYesNo ("Load plugin again?",
              "Klanquist closed unexpectedly while " + description.name + " was loaded in slot " + juce::String (n) + ". Load it again?",
              [safeThis, n = n, description = description] (bool loadAgain)
              {
                  if (safeThis == nullptr)
                      return;

                  // The front entry is the one this box asked about.
                  safeThis->crashQuestions.erase (safeThis->crashQuestions.begin());
                  writeLogLine ("Slot " + juce::String (n) + (loadAgain ? ": loading " : ": forgetting ") + description.name + ", as the user chose");

                  if (loadAgain)
                  {
                      auto d = description;
                      safeThis->loadPlugin (&d, n, nullptr);
                  }
                  else
                  {
                      safeThis->rememberSlot (n, nullptr);
                  }

                  // Checked again after the load before asking about the next entry.
                  if (safeThis != nullptr)
                      safeThis->askAboutPluginsOfACrashedRun();
              });
}

// Two plug-ins give "A/B", and slot 2 alone gives "/B". The hardware suffix is kept when the
// previous text had it.
void MainContentComponent::updatePluginNameLabel()
{
    auto previous = pluginNameLabel.getText();
    juce::String text;

    if (plugin1 != nullptr)
        text = plugin1->getName();

    if (plugin2 != nullptr)
        text += "/" + plugin2->getName();

    if (previous.contains (" + external hardware"))
        text += " + external hardware";

    pluginNameLabel.setText (text, juce::dontSendNotification);
    updatePluginNameLabelVisibility();
}

void MainContentComponent::showPluginBrowser()
{
    // Nothing happens without a browser or when it is already shown.
    if (pluginBrowser == nullptr || pluginBrowser->getParentComponent() == this)
        return;

    // The graph draws into a window of its own that would cover the browser.
    if (auto* view = getCurrentView())
    {
        {
            // The flag is cleared under renderLock (lock 3), so the render thread sees it between
            // frames.
            const juce::ScopedLock sl (view->openGLGraph->renderLock);
            view->openGLGraph->readyToRender = false;
        }

        // Remembered so that hiding the browser restores the graph only if it was visible.
        graphWasVisible = view->openGLGraph->isVisible();
        if (graphWasVisible)
            view->openGLGraph->setVisible (false);
    }

    pluginBrowser->setBounds (tabs.getBounds());
    addAndMakeVisible (pluginBrowser.get());
}

void MainContentComponent::hidePluginBrowser()
{
    if (pluginBrowser == nullptr || pluginBrowser->getParentComponent() != this)
        return;

    if (auto* view = getCurrentView())
    {
        {
            const juce::ScopedLock sl (view->openGLGraph->renderLock);
            // Set under renderLock, as in showPluginBrowser.
            view->openGLGraph->readyToRender = true;
        }

        if (graphWasVisible)
            view->openGLGraph->setVisible (true);
    }

    removeChildComponent (pluginBrowser.get());
}

void MainContentComponent::setUseOpenGL (bool shouldUseOpenGL)
{
    // Nothing is saved when the value is unchanged.
    if (shouldUseOpenGL == useOpenGL)
        return;

    useOpenGL = shouldUseOpenGL;
    getAppProperties().getUserSettings()->setValue (SettingsKeys::useOpenGL, useOpenGL);
    getAppProperties().saveIfNeeded();

    for (auto* view : getViews())
        view->setUseOpenGL (useOpenGL);
}

//==============================================================================
ChildProcessPlugin* MainContentComponent::childPlugin (int slot) const
{
    // Null when the slot is empty or its plug-in runs in process.
    return dynamic_cast<ChildProcessPlugin*> (slot == 1 ? plugin1.get() : plugin2.get());
}

void MainContentComponent::slotFailed (int n)
{
    auto* child = childPlugin (n);

    if (child == nullptr)
        return;

    const auto message = child->getFaultMessage();
    writeLogLine ("Slot " + juce::String (n) + ": " + message);

    // Its curves stop where they were; the other slot and the stored curves go on.
    if (auto& thread = n == 1 ? thread1 : thread2; thread != nullptr)
        thread->stopThread (5000);

    (n == 1 ? slotRow1 : slotRow2).showMessage (message, true);
    updateSlotRow (n);
}

void MainContentComponent::updatePluginNameLabelVisibility()
{
    // A slot's message that runs under the centred names hides them while it lasts (the slots'
    // buttons name the plug-ins too): half-covered text would read as a fault of the window.
    const auto textWidth = pluginNameLabel.getFont().getStringWidthFloat (pluginNameLabel.getText());
    // Left edge of the centred text = label x + (width − text width) / 2. Example: label at 250,
    // 500 wide, text 200 wide → 400. A row message ending right of that hides the label.
    const auto textLeft = (float) pluginNameLabel.getX() + 0.5f * ((float) pluginNameLabel.getWidth() - textWidth);
    bool covered = false;

    for (auto* row : { &slotRow1, &slotRow2 })
        if (row->isVisible() && row->getMessage().isNotEmpty())
            covered = covered || (float) (row->getX() + row->message.getRight()) > textLeft;

    pluginNameLabel.setVisible (! covered);
}

void MainContentComponent::updateSlotRow (int n)
{
    auto& row = n == 1 ? slotRow1 : slotRow2;
    auto& watcher = n == 1 ? fileWatcher1 : fileWatcher2;
    const auto& plugin = n == 1 ? plugin1 : plugin2;
    const auto& retry = n == 1 ? retryDescription1 : retryDescription2;

    const bool loading = (n == 1 ? pendingLoad1 : pendingLoad2) != nullptr;
    // The row shows while the slot has a plug-in, a fault or a pending load.
    row.setVisible (plugin != nullptr || row.hasFault() || loading);
    updatePluginNameLabelVisibility();

    // What is watched: the loaded plug-in's description, or after a failed load the retry
    // description.
    const auto& watched = plugin != nullptr ? (n == 1 ? description1 : description2) : retry;

    // While another plug-in loads, the files of the one it replaces no longer matter.
    if (row.watchToggle.getToggleState() && watched.fileOrIdentifier.isNotEmpty() && ! loading)
    {
        // Watching starts only when it is not running already; reloadSlot stops it first so that a
        // new file list is used.
        if (! watcher.isWatching())
            watcher.watch (PluginFileWatcher::findFilesOf (watched, lv2FolderList));
    }
    else
    {
        watcher.stop();
    }
}

void MainContentComponent::reloadSlot (int n, bool becauseFileChanged)
{
    auto& plugin = n == 1 ? plugin1 : plugin2;
    const auto& pending = n == 1 ? pendingLoad1 : pendingLoad2;

    LoadRequest request;
    request.isReload = true;
    request.becauseFileChanged = becauseFileChanged;

    // The description comes from the pending load first, then the loaded plug-in, then the failed
    // load.
    if (pending != nullptr)
        request.description = pending->getDescription();
    else if (plugin != nullptr)
        request.description = n == 1 ? description1 : description2;
    else
        request.description = n == 1 ? retryDescription1 : retryDescription2;

    // Nothing to reload when no file is known.
    if (request.description.fileOrIdentifier.isEmpty())
        return;

    // The state comes along: read from a plug-in that still answers, else the last one its
    // child reported, with the parameter values set since; after a load that failed, what
    // that load was to restore. (A load in progress simply starts again.)
    auto* child = childPlugin (n);

    // The state is read only from a plug-in that is still loaded and not pending.
    if (pending == nullptr && plugin != nullptr)
    {
        // A plug-in in process, or a child that has not failed, is asked directly.
        if (child == nullptr || ! child->hasFailed())
            plugin->getStateInformation (request.state.state);

        // A child gone, or one that did not answer now.
        if (child != nullptr && child->hasFailed())
            request.state = child->getLastKnownState();
    }
    else if (pending == nullptr)
    {
        // After a failed load, its retry state comes along.
        request.state = n == 1 ? retryState1 : retryState2;
    }

    // The slot keeps the user's choice, whatever a fresh load would choose.
    request.keepsWatchToggle = true;
    // The toggle is read before unloadPlugin changes the row.
    request.watchToggle = (n == 1 ? slotRow1 : slotRow2).watchToggle.getToggleState();

    // The old instance goes first: a format that keeps a library loaded while an instance uses
    // it would otherwise hand out the old code again.
    unloadPlugin (n);
    (n == 1 ? fileWatcher1 : fileWatcher2).stop();

    // startLoad cancels any pending load and remembers the slot before the new load begins.
    startLoad (n, std::move (request));
    updateSlotRow (n);
}
