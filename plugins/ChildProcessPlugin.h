#pragma once

#include "engine/PluginInstantiation.h"
#include "plugins/ChildAudioExchange.h"
#include "plugins/ChildControlChannel.h"
#include "plugins/PluginStateSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/types.h>

/**
    A plug-in run in a child process (the scanner worker started with ChildProtocol's host
    option), seen by the engine as an ordinary processor.

    processBlock() copies the block into the shared region (ChildAudioExchange), wakes the
    child and sleeps until it answers: no allocation, no lock, no system call besides the futex
    wait and wake. Latency, bus layout, precision, parameters (names, values, texts) and state
    pass through; so do the child's allocation counts, which the engine counts on its own
    thread: each allocation the plug-in made in the child is repeated here, inside the engine's
    counting window, as one small allocation (none when the plug-in made none).

    A child that dies, or does not answer within the time-out, ends only this processor: it is
    killed if it still runs, processBlock() then returns silence at once, getFaultMessage() says
    what happened ("<name> crashed (signal 11) while processing", "<name> hung while
    processing (no answer within 5 s)"), and a change message is sent. Nothing here waits for
    the child longer than the time-out, on any thread.

    The plug-in's editor opens in the child, as a window of its own (openWindow); the change
    message also tells that the user closed it.
*/
class ChildProcessPlugin : public juce::AudioPluginInstance,
                           public juce::ChangeBroadcaster
{
public:
    struct Options
    {
        /** The worker: PluginSearchPaths::findWorkerExecutable() unless set. */
        juce::File workerExecutable;

        /** How long the child may take for anything before it counts as hung. */
        double timeoutSeconds = 5.0;

        /** Folders of LV2 bundles the child's LV2 host loads besides its default ones. */
        juce::StringArray lv2Folders;
    };

    /** Lets another thread end a create() in progress: cancel() kills the child that create()
        started (or keeps it from starting one), and create() then returns at once. */
    class Cancellation
    {
    public:
        void cancel();
        bool isCancelled() const;

        /** The child being started, -1 before and after. */
        pid_t getChildPid() const;

    private:
        friend class ChildProcessPlugin;
        bool childStarted (pid_t);     // false when cancelled already
        void childHandedOver();

        mutable std::mutex mutex;
        pid_t pid = -1;
        bool cancelled = false;
    };

    /** Starts a child and loads the plug-in there (double precision where it supports it,
        LADSPA controls at their defaults, as PluginInstantiation does in process). Null with
        `failure` filled in when it cannot be loaded; `childFault` is then set if the child
        crashed or hung rather than refused. Waits for the child, up to the time-out for each
        step: call it from a thread other than the message thread (ChildProcessPluginLoad),
        with a `cancellation` to end it early. */
    static std::unique_ptr<ChildProcessPlugin> create (const juce::PluginDescription& description, double sampleRate,
                                                       int blockSize, const Options& options,
                                                       PluginInstantiation::Failure& failure, bool* childFault = nullptr,
                                                       Cancellation* cancellation = nullptr);

    ~ChildProcessPlugin() override;

    //==============================================================================
    /** True once the child has crashed, hung or gone. */
    bool hasFailed() const noexcept                 { return failed.load(); }

    /** What happened to the child, for the user; empty while it runs. */
    juce::String getFaultMessage() const;

    /** Ends the child at once (a processBlock() waiting for it returns): for a caller about
        to let go of this processor, which then need not wait out a hung plug-in. */
    void stopChild();

    /** Waits up to timeoutMs until the child has gone and its fault message is known (after
        a request failed); true when it is. */
    bool waitUntilGone (int timeoutMs);

    /** Changes how long the child may take before it counts as hung. */
    void setTimeoutSeconds (double seconds) noexcept    { timeoutSeconds = seconds; }

    /** The child's process id. */
    pid_t getChildPid() const noexcept              { return childPid; }

    /** What a fresh instance needs to come back as this one was, also after the child has
        gone: the newest state the child reported (soon after a change of a parameter, and
        whenever it differs, looked at each second; besides each state read or written here)
        and every parameter's value as last set here or seen in the child, which may be newer. */
    PluginStateSnapshot getLastKnownState() const;

    /** Opens the plug-in's editor (or the generic one) in the child, in the window the
        program shows a slot's plug-in in (PluginWindow: "<name> (#<slot>)"); false when the
        child has failed. Returns without waiting for the child: isWindowOpen() turns false
        (with a change message) if the child cannot open it, and a child that does not answer
        within the time-out is reported as hung. */
    bool openWindow (int slot, bool useGenericEditor);

    /** Closes the child's window, if open (without waiting, as openWindow()). */
    void closeWindow();

    /** True while the child's window is open. */
    bool isWindowOpen() const noexcept              { return windowOpen.load(); }

    //==============================================================================
    const juce::String getName() const override     { return name; }
    void fillInPluginDescription (juce::PluginDescription&) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override    { return supportsDouble; }
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    double getTailLengthSeconds() const override    { return tailSeconds; }
    bool acceptsMidi() const override               { return midiIn; }
    bool producesMidi() const override              { return midiOut; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override                 { return false; }
    int getNumPrograms() override                   { return 1; }
    int getCurrentProgram() override                { return 0; }
    void setCurrentProgram (int) override           {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    class Parameter;

    ChildProcessPlugin (const juce::PluginDescription&, const juce::XmlElement& loadReply, double timeoutSeconds,
                        pid_t child, std::unique_ptr<ChildControlChannel>, ChildAudioExchange*);

    static BusesProperties busesFrom (const juce::XmlElement& reply);

    void readMessages();

    /** Sends a request and waits for its reply (null on a failure, which is then recorded). */
    std::unique_ptr<juce::XmlElement> request (juce::XmlElement message, const char* activity);

    /** Sends a request whose reply nobody waits for: the reader takes it, and declares the
        child hung when it does not come within the time-out. */
    bool requestWithoutWaiting (juce::XmlElement message, const char* activity, bool opensWindow);
    bool post (const juce::XmlElement& message);
    void declareHung (const char* activity) noexcept;
    void applyLayout (const juce::XmlElement& reply);

    template <typename Sample>
    void processInChild (juce::AudioBuffer<Sample>& buffer);

    juce::PluginDescription description;
    juce::String name;
    std::atomic<double> timeoutSeconds;
    bool supportsDouble = false, midiIn = false, midiOut = false;
    double tailSeconds = 0.0;
    juce::Array<int> busChannels[2];
    juce::Array<bool> busEnabled[2];

    // The child, its control connection and the shared region.
    pid_t childPid = -1;
    std::unique_ptr<ChildControlChannel> channel;
    ChildAudioExchange* exchange = nullptr;
    std::thread reader;
    std::uint32_t sequence = 0;     // the engine thread's own

    // Replies by request id, and how the child ended; under mutex.
    mutable std::mutex mutex;
    std::condition_variable replied;
    std::map<int, std::unique_ptr<juce::XmlElement>> replies;

    struct Unawaited
    {
        const char* activity;
        std::chrono::steady_clock::time_point deadline;
        bool opensWindow;
    };

    std::map<int, Unawaited> unawaited;     // requests whose replies the reader takes
    int nextRequestId = 1;
    bool ready = false, gone = false;
    const char* pendingActivity = nullptr;
    juce::String faultMessage;
    juce::MemoryBlock knownState;

    std::atomic<bool> failed { false }, windowOpen { false }, processing { false }, closing { false };

    // What the child was last prepared for, until it is released: a second prepareToPlay for
    // the same asks nothing of it (a slot's load prepares on its own thread, the engine again).
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool preparedDouble = false;
    std::atomic<const char*> hungActivity { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildProcessPlugin)
};
