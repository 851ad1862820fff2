#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include "app/HardwareSwitchHost.h"
#include "app/MyLookAndFeel.h"
#include "app/MyTabbedComponent.h"
#include "app/SlotStatusRow.h"
#include "engine/PluginInstantiation.h"
#include "plugins/PluginFileWatcher.h"
#include "plugins/PluginStateSnapshot.h"

class AudioThread;
class HardwareCallbackProcessor;
class HardwareSwitch;
class ParentTabComponent;
class LinearAnalysisComponent;
class HarmonicAnalysisComponent;
class HammersteinAnalysisComponent;
class OscilloscopeComponent;
class DynamicsComponent;
class PerformanceComponent;
class SettingsComponent;
class SettingsWindow;
class PluginWindow;
class CustomPluginListComponent;
class CustomPluginScanner;
class ChildProcessPlugin;
class ChildProcessPluginLoad;

/**
    Content of the main window and hub of the program: it owns the settings and the log, the two
    plug-in slots, the measurement engines, the six analysis views in the tab bar, the settings
    panel and the audio device manager, lays out the slot buttons and reacts to them.
*/
class MainContentComponent : public juce::Component,
                             public juce::Timer,
                             public juce::Button::Listener,
                             public juce::ChangeListener,
                             public juce::ChangeBroadcaster,
                             private HardwareSwitchHost
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    /** Loads a plug-in into slot 1 or 2 (any other slot: 1 if empty, else 2). A null
        description lets the user choose a file. In a separate process the load goes on after
        this returns: the slot's line says "Loading <name>..." until the plug-in is there
        (its current one is measured until then), and a newer choice for the slot, unloading
        it or closing the program cancels it. */
    void loadPlugin (juce::PluginDescription* description, int slot, juce::MemoryBlock* state);

    /** Empties slot 1 (slot == 1) or slot 2. */
    void unloadPlugin (int slot);

    /** Rewrites the plug-in name label from the loaded plug-ins. */
    void updatePluginNameLabel();

    void showPluginBrowser();
    void hidePluginBrowser();

    /** Records the rendering preference (setting "useOpenGL"). */
    void setUseOpenGL (bool shouldUseOpenGL);
    bool getUseOpenGL() const noexcept { return useOpenGL; }

    /** Called by the tab bar when a view becomes visible. */
    void viewShown (ParentTabComponent& view, const juce::String& tabName);

    /** The view of the selected tab, or null. */
    ParentTabComponent* getCurrentView() const;

    /** Applies the settings panel's values: engines, colour scheme, button colours. */
    void applySettings();

    /** Creates (or replaces) the engine of slot 1 or 2, or of the hardware path, for its
        processor, hands it to every view and starts it in the visible view's mode. */
    void createAudioThread (int slot, bool hardware);

    /** Gives a new engine its burst parameters and speed, hands it to the views and listens to it. */
    void connectAudioThread (const std::shared_ptr<AudioThread>& thread);

    /** Loads a plug-in file (or LV2 bundle or URI) into a slot as a user's file choice does,
        without the dialog: format search, format menu when the file holds several plug-ins. */
    void loadPluginFile (const juce::File& file, int slot);

    /** The plug-in descriptions a file, bundle folder or LV2 URI holds, over all formats. */
    juce::OwnedArray<juce::PluginDescription> findPluginsInFile (const juce::String& fileOrIdentifier);

    /** Brings back the plug-ins the slots held when the last run ended, if the user wants that:
        loaded at once after a normal end, offered one by one (askYesNo) after a crash or kill. */
    void restoreLastLoadedPlugins();

    //==============================================================================
    std::unique_ptr<juce::AudioPluginInstance> plugin1, plugin2;
    juce::PluginDescription description1, description2;
    std::unique_ptr<PluginWindow> pluginWindow1, pluginWindow2;
    std::unique_ptr<SettingsWindow> settingsWindow;
    juce::AudioPluginFormatManager formatManager;
    std::shared_ptr<AudioThread> thread1, thread2, hardwareThread;

    std::unique_ptr<LinearAnalysisComponent> linearAnalysis;
    std::unique_ptr<HarmonicAnalysisComponent> harmonicAnalysis;
    std::unique_ptr<HammersteinAnalysisComponent> hammersteinAnalysis;
    std::unique_ptr<OscilloscopeComponent> oscilloscope;
    std::unique_ptr<DynamicsComponent> dynamics;
    std::unique_ptr<PerformanceComponent> performance;
    std::unique_ptr<CustomPluginListComponent> pluginBrowser;

    juce::TextButton loadButton1 { "Load #1 (file)" }, loadButton2 { "Load #2 (file)" };
    juce::TextButton unloadButton1 { "X" }, unloadButton2 { "X" };
    juce::TextButton muteButton1 { "M" }, muteButton2 { "M" }, muteButtonHardware { "M" };
    juce::KnownPluginList knownPluginList;
    juce::File deadMansPedalFile;
    juce::Label pluginNameLabel { "PluginNameLabel" }, versionLabel;
    MyTabbedComponent tabs { [this] (ParentTabComponent& view, const juce::String& tabName) { viewShown (view, tabName); } };
    juce::TextButton useHardwareButton { "Use hardware" }, latencyButton { "Adjust HW latency" };
    std::unique_ptr<SettingsComponent> settingsPanel;

    float sampleRateSetting = 44100.0f;

    /** Frequency of the sine test tone in Hz, as the user chose it; each engine gets the whole
        number of periods per block nearest to it, below half its sample rate. */
    double testFrequency = 1000.0;
    int fftSize = 16384;
    int tabBarDepth = 50;
    bool useOpenGL = true;

    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    MyLookAndFeel lookAndFeel;
    juce::AudioDeviceManager deviceManager;
    bool settingsOpened = false;
    std::unique_ptr<HardwareCallbackProcessor> hardwareProcessor;

    /** The known-plug-in list's scanner (the list owns it). */
    CustomPluginScanner* pluginScanner = nullptr;

    /** Switches the hardware path and measures its latency ("Use hardware", latency button). */
    std::unique_ptr<HardwareSwitch> hardwareSwitch;

    /** Shows the menu of plug-ins found in one file and returns the chosen item id (0 when
        dismissed). Replaceable so that tests can answer it. */
    std::function<int (juce::PopupMenu&)> showFormatMenu = [] (juce::PopupMenu& menu) { return menu.show(); };

    /** Asks a yes/no question without waiting and calls `answer` with true for "Yes" once the
        user has answered. Replaceable so that tests can answer it. */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)> askYesNo
        = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
        {
            // Over the main window, not over whichever plug-in window opened last.
            juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::QuestionIcon)
                                                                   .withTitle (title).withMessage (message)
                                                                   .withAssociatedComponent (this)
                                                                   .withButton ("Yes").withButton ("No"),
                                          [answer] (int result) { answer (result == 1); });
        };

    /** Loads the slot's plug-in again: after a fault the one that failed, else the loaded one
        with its current state (the old instance goes first, so that a changed file is read
        anew). A plug-in whose child has gone comes back with the last state known of it. The
        slot's line then says "Reloaded <name> (file changed)" or "Reloaded <name>". */
    void reloadSlot (int slot, bool becauseFileChanged);

    /** Each slot's line under the tab bar: the reload-on-change toggle, its message, "Reload". */
    SlotStatusRow slotRow1 { 1 }, slotRow2 { 2 };

    /** Watch the slots' plug-in files while their "Reload when the plug-in file changes" is on. */
    PluginFileWatcher fileWatcher1, fileWatcher2;

    /** "Run plug-ins in a separate process" for the next loads, and how long a child may take. */
    bool separateProcess = false;
    double childTimeoutSeconds = 5.0;

    /** Loads in a child process still in progress, by slot. */
    std::unique_ptr<ChildProcessPluginLoad> pendingLoad1, pendingLoad2;

    /** The program that runs a plug-in in a child process: the installed worker when empty. */
    juce::File childWorker;

    /** Folders of LV2 bundles known besides the default ones (a child process loads them too). */
    juce::StringArray lv2FolderList;

    /** The six views in tab order. */
    std::vector<ParentTabComponent*> getViews() const;

private:
    //==============================================================================
    // What the hardware switch uses (HardwareSwitchHost).
    juce::AudioDeviceManager& getDeviceManager() override                   { return deviceManager; }
    bool isAudioSetupApplied() const override                                { return settingsOpened; }
    void markAudioSetupApplied() override                                    { settingsOpened = true; }
    double getMeasurementSampleRate() const override                         { return sampleRateSetting; }
    int getMeasurementBlockSize() const override                             { return fftSize; }
    HardwareCallbackProcessor* getHardwareProcessor() const override        { return hardwareProcessor.get(); }
    void setHardwareProcessor (std::unique_ptr<HardwareCallbackProcessor> processor) override;
    std::unique_ptr<HardwareCallbackProcessor> takeHardwareProcessor() override;
    void startHardwareEngine() override                                      { createAudioThread (0, true); }
    AudioThread* getHardwareEngine() const override                          { return hardwareThread.get(); }
    bool removeHardwareEngine() override;
    juce::Button& getHardwareButton() override                               { return useHardwareButton; }
    juce::Button& getLatencyButton() override                                { return latencyButton; }
    juce::Label& getPluginNameLabel() override                               { return pluginNameLabel; }

    //==============================================================================
    void openSettingsWindow();
    void togglePluginWindows();
    void closePluginWindow (int slot);
    void suspendView (ParentTabComponent*);
    void resumeView (ParentTabComponent*);
    /** Writes slot n's plug-in (null: none) to the settings and saves them at once; a plug-in
        also sets the marker of a run that has not ended yet. */
    void rememberSlot (int n, const juce::PluginDescription* description);

    /** Asks about the first of crashQuestions, then the next once it is answered. */
    void askAboutPluginsOfACrashedRun();

    /** True when the last run ended with plug-ins in use and without a normal end. */
    bool lastRunEndedUnexpectedly = false;

    /** Plug-ins of a crashed run still waiting for the user's answer: slot and description. */
    std::vector<std::pair<int, juce::PluginDescription>> crashQuestions;
    void applyButtonColours();

    /** The slot's plug-in as a child process proxy, or null. */
    ChildProcessPlugin* childPlugin (int slot) const;

    /** A slot's child process crashed or hung: its engine stops, its line says so. */
    void slotFailed (int slot);

    /** Shows or hides the slot's line and (re)starts or stops watching its files. */
    void updateSlotRow (int slot);
    /** Hides the plug-in names while a slot's message runs under them. */
    void updatePluginNameLabelVisibility();

    /** What "Reload" loads after a load that failed in a child process, and the state that
        load was to restore. */
    juce::PluginDescription retryDescription1, retryDescription2;
    PluginStateSnapshot retryState1, retryState2;

    /** A plug-in to load into a slot, what to restore into it and what to say once it is there. */
    struct LoadRequest
    {
        juce::PluginDescription description;
        PluginStateSnapshot state;
        bool isReload = false, becauseFileChanged = false;
        bool keepsWatchToggle = false, watchToggle = false;
    };

    /** Loads at once in process, or starts a load in a child process (finishLoad follows). */
    void startLoad (int slot, LoadRequest request);

    /** Puts a loaded plug-in into the slot (the old one goes), or reports why it failed. */
    void finishLoad (int slot, const LoadRequest& request, std::unique_ptr<juce::AudioPluginInstance> instance,
                     const PluginInstantiation::Failure& failure, bool childFault);

    /** Ends the slot's load in progress, if any: its child is killed, it never calls back. */
    void cancelLoad (int slot);

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    bool graphWasVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
