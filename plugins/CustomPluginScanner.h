#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "plugins/Superprocess.h"
#include <atomic>
#include <functional>

/**
    Identifies the plug-ins in a file for the known-plug-in list, either in this process or
    through the worker program "Veltrop", so that a plug-in that crashes or hangs while it is
    identified cannot take the program down.

    The mode follows the user setting "pluginScanMode" (0: in this process, else through the
    worker). Installed on the list with juce::KnownPluginList::setCustomScanner; the platform's
    scanner calls findPluginTypesFor on its scanning thread, once per file, and blacklists the
    file when it returns false.

    A worker that is missing or does not start is reported once per scan; that scan then
    identifies nothing more and blacklists nothing (the fault is the installation's, not the
    plug-ins').
*/
class CustomPluginScanner : public juce::KnownPluginList::CustomScanner,
                            public juce::ChangeListener
{
public:
    /** `userSettings` (may be null) holds the mode and the scan folders; `log` writes one line
        to the program's log. Registers as a change listener of the settings and reads the mode. */
    CustomPluginScanner (juce::PropertiesFile* userSettings, std::function<void (const juce::String&)> log);
    ~CustomPluginScanner() override;

    //==============================================================================
    bool findPluginTypesFor (juce::AudioPluginFormat& format,
                             juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** Ends the worker and forgets a worker failure, so the next scan tries again. */
    void scanFinished() override;

    /** Reads "pluginScanMode" from the user settings. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The out-of-process scan of one file; false blacklists it. */
    bool addPluginDescriptions (const juce::String& formatName,
                                const juce::String& fileOrIdentifier,
                                juce::OwnedArray<juce::PluginDescription>& result);

    //==============================================================================
    /** The worker executable; found beside the program or in its install prefix. */
    juce::File workerExecutable;

    /** LV2 folders the program knows besides the scan folders (the reference plug-ins'); the
        worker loads them too. Set before the first scan. */
    juce::FileSearchPath extraLv2Folders;

    /** How long a file may take before the user is asked whether to give it up. */
    std::atomic<int> questionDelayMs { 60000 };

    /** Shows an information box that does not wait (title, message). Replaceable so that tests
        can watch the messages. */
    std::function<void (const juce::String&, const juce::String&)> showMessage;

    /** Asks "Taking looong..." without waiting (CancelQuestion); the callback receives 1 for
        "Yes", 0 for "No". */
    std::function<void (std::function<void (int)>)> askToCancel;

    std::atomic<bool> scanInProcess { false };

private:
    //==============================================================================
    void questionAnswered (int result, juce::uint32 waitId);
    void reportWorkerFailureOnce (const juce::String& title, const juce::String& message);

    std::unique_ptr<Superprocess> superprocess;

    // Each wait for a file has its own id: an answer to the question about one file must not
    // cancel another that is being waited on by the time the user clicks.
    std::atomic<juce::uint32> currentWaitId { 0 };
    std::atomic<juce::uint32> cancelledWaitId { 0 };
    std::atomic<bool> askingUser { false };
    std::atomic<juce::uint32> waitStartMs { 0 };
    std::atomic<bool> workerUnavailable { false };

    juce::PropertiesFile* userSettings = nullptr;
    std::function<void (const juce::String&)> writeLog;

    // Made on the message thread once; the scanning thread only copies it.
    juce::WeakReference<CustomPluginScanner> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CustomPluginScanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPluginScanner)
};
