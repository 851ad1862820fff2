#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    What the program is doing with its plug-ins, kept ready to be written to the log by a fatal
    signal handler.

    The slots say which plug-in they hold and mark each risky step they take on a plug-in
    (loading, preparing, opening the editor, ...). Every change formats the complete sentences a
    crash would write, so that the handler only reads the clock, copies bytes within a fixed
    buffer and calls write(2) on a descriptor opened beforehand: nothing in writeCrashLine
    allocates, locks or formats a string.

    The setters run on one thread (the message thread); writeCrashLine may run on any thread,
    also while a setter is busy: the texts are kept twice and a setter fills the copy the handler
    does not read before it switches over.

    A crash on the thread that marks the steps is put down to the step in progress; a crash on
    any other thread to the processing of the loaded plug-ins (the engines call them there).
*/
class CrashNote
{
public:
    /** What a slot is doing with its plug-in. */
    enum class Step
    {
        loading,            ///< creating the instance
        restoringState,     ///< handing it a saved state
        preparing,          ///< prepareToPlay, before its engine starts
        openingEditor,      ///< creating its editor window
        closingEditor,      ///< deleting its editor window
        unloading           ///< deleting the instance
    };

    /** The program's note, made before main() runs, so its step thread is the main thread (the
        message thread). Setters must be called from that thread only. */
    static CrashNote& getInstance() noexcept;

    /** A note whose steps are those of the thread that makes it. */
    CrashNote();
    ~CrashNote();

    //==============================================================================
    /** Opens the log file for appending and keeps the descriptor for writeCrashLine. */
    void openLog (const juce::File& logFile);

    /** Closes the descriptor; a crash afterwards writes nothing. */
    void closeLog();

    /** Writes to this descriptor instead of a file of its own (not closed by closeLog). */
    void useDescriptor (int fileDescriptor);

    /** Makes the calling thread the one whose steps are recorded (the maker's, until then). */
    void recordStepsOfThisThread() noexcept;

    //==============================================================================
    /** The plug-in now held by slot 1 or 2; an empty name empties the slot. */
    void setLoaded (int slot, const juce::String& pluginName);

    /** Marks a step on a plug-in as in progress until endStep (or the next beginStep). */
    void beginStep (int slot, const juce::String& pluginName, Step step);
    void endStep();

    /** beginStep for the lifetime of this object. */
    struct ScopedStep
    {
        ScopedStep (int slot, const juce::String& pluginName, Step step)   { getInstance().beginStep (slot, pluginName, step); }
        ~ScopedStep()                                                      { getInstance().endStep(); }

        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

    //==============================================================================
    /** The sentence a crash with this signal on this thread would write now, without the time
        stamp and line end (for tests and for the program's own messages). */
    juce::String describeCrash (int signalNumber, bool onStepThread) const;

    /** Async-signal-safe: appends "<milliseconds since 1970> Crash (<signal>) <what was in
        progress>" and a line end to the log, once per process (later calls write nothing). */
    void writeCrashLine (int signalNumber) noexcept;

    /** Async-signal-safe: restores the signal's default action, unblocks it and raises it, so
        that the process ends by this signal as if nothing had caught it. Returns only if the
        signal did not end the process. */
    static void dieBySignal (int signalNumber) noexcept;

    /** How many bytes of a sentence are kept; longer names are cut. */
    static constexpr int maxTextLength = 480;

private:
    struct Texts
    {
        char step[maxTextLength + 1];           ///< the step in progress, empty when none
        char processing[maxTextLength + 1];     ///< a crash on another thread
        char idle[maxTextLength + 1];           ///< a crash on the step thread outside a step
    };

    void publish();
    juce::String loadedList() const;

    // Only the setters' thread touches these.
    juce::String loadedNames[2];
    int stepSlot = 0;
    juce::String stepPlugin;
    Step step = Step::loading;
    bool stepInProgress = false;
    bool ownsDescriptor = false;

    // Read by the handler.
    Texts texts[2] {};
    std::atomic<int> current { 0 };
    std::atomic<int> descriptor { -1 };
    std::atomic<long> stepThread { 0 };
    std::atomic<bool> written { false };

    JUCE_DECLARE_NON_COPYABLE (CrashNote)
};
