#pragma once

#include "plugins/ChildProcessPlugin.h"

#include <functional>
#include <mutex>
#include <thread>

/**
    Loads a plug-in into a child process without making the caller wait: the child is started
    and waited for on a thread of its own (ChildProcessPlugin::create), the plug-in prepared
    there for the sample rate and block size given (so that the engine's prepare asks nothing
    more of the child), and the outcome is handed to `onFinished` on the message thread. A
    plug-in that hangs or crashes while preparing is a failed load (a child fault).

    Letting go of the object cancels the load: a child still loading is killed at once and
    `onFinished` is never called, whatever point the load had reached. So its owner needs no
    other guard against a late answer (a slot drops its load when the user chooses something
    else or the program closes).
*/
class ChildProcessPluginLoad : private juce::AsyncUpdater
{
public:
    struct Outcome
    {
        std::unique_ptr<ChildProcessPlugin> plugin;       // null when the load failed
        PluginInstantiation::Failure failure;
        bool childFault = false;                         // the child crashed or hung
    };

    /** Starts loading at once. */
    ChildProcessPluginLoad (const juce::PluginDescription& description, double sampleRate, int blockSize,
                            const ChildProcessPlugin::Options& options, std::function<void (Outcome)> onFinished);

    /** Cancels the load if it has not finished. Returns without waiting for the plug-in. */
    ~ChildProcessPluginLoad() override;

    const juce::PluginDescription& getDescription() const noexcept     { return description; }

    /** The child while it loads, -1 before it runs and once the load is over. */
    pid_t getChildPid() const                       { return cancellation.getChildPid(); }

private:
    void handleAsyncUpdate() override;

    const juce::PluginDescription description;
    std::function<void (Outcome)> onFinished;
    ChildProcessPlugin::Cancellation cancellation;
    std::mutex preparingLock;
    ChildProcessPlugin* preparing = nullptr;     // the plug-in while it prepares, under preparingLock
    bool cancelled = false;                     // under preparingLock
    Outcome outcome;     // written by the thread before it triggers the update
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ChildProcessPluginLoad)
};
