#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class MainContentComponent;
class AudioThread;

/**
    "Export spec sheet...": asks for a folder, then measures the data sheet of each loaded
    slot (SpecSheetMeasurement) on an engine of its own, driven from a thread of its own, while
    a window shows the progress with a "Cancel" button; done, it writes spec-sheet.png and
    spec-sheet.html (one column per slot) into the folder.

    The slots' own engines are stopped while their plug-ins are measured and started again
    afterwards, whether the export completed, was cancelled or failed. Nothing is held locked
    across the folder chooser or the progress window.
*/
class SpecSheetExport : private juce::Thread,
                        private juce::Timer
{
public:
    explicit SpecSheetExport (MainContentComponent& content);
    ~SpecSheetExport() override;

    /** Shows the folder chooser; a chosen folder starts the measurement. */
    void chooseFolderAndStart();

    /** Starts measuring into the folder at once (what the chooser does with its answer). */
    void start (const juce::File& folder);

    /** Stops the measurement; nothing is written. */
    void cancel();

    enum class State { idle, choosing, measuring, done, cancelled, failed };
    State getState() const noexcept                 { return state.load(); }

    /** True once "Cancel" was pressed (the measurement stops at its next step). */
    bool isCancelRequested() const noexcept         { return cancelRequested.load(); }
    bool isRunning() const noexcept                 { const auto s = state.load(); return s == State::choosing || s == State::measuring; }

    /** 0 … 1 while measuring. */
    double getProgress() const noexcept             { return progress.load(); }

    /** The files written, once done; the reason, once failed. */
    juce::File getPngFile() const                   { return folder.getChildFile ("spec-sheet.png"); }
    juce::File getHtmlFile() const                  { return folder.getChildFile ("spec-sheet.html"); }
    juce::String getMessage() const                 { return message; }

    /** Called on the export's thread after every look at the measurement, with the progress;
        empty in the program. A test holds the measurement here while it answers the window. */
    std::function<void (double)> onProgress;

    static constexpr const char* chooserTitle = "Choose a folder for the data sheet";
    static constexpr const char* progressTitle = "Measuring the data sheet";

private:
    struct Slot;

    void run() override;
    void timerCallback() override;
    void finishOnMessageThread();
    void restartSlotEngines();
    void closeProgressWindow();

    MainContentComponent& content;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> progressWindow;
    double shownProgress = 0.0;
    juce::File folder;
    std::vector<std::unique_ptr<Slot>> slots;
    std::atomic<State> state { State::idle };
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> cancelRequested { false };
    bool enginesRestarted = true;
    juce::String message;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SpecSheetExport)
    JUCE_DECLARE_NON_COPYABLE (SpecSheetExport)
};
