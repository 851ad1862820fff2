#pragma once

#include <juce_events/juce_events.h>
#include <chrono>
#include <condition_variable>
#include <mutex>

/**
    The coordinator side of one running scanner worker. Replies and the loss of the connection
    arrive on the connection thread; the scanning thread waits for them with waitForWorker().

    The worker's standard output and error are not captured: LV2 hosting libraries print
    warnings while scanning, and a pipe that nobody reads would fill and stall the worker.
*/
class Superprocess : public juce::ChildProcessCoordinator
{
public:
    Superprocess() = default;

    /** Ends the worker: asks it to quit, then makes sure it has gone and reaps it, so that a
        worker stuck in a plug-in neither lingers nor leaves a zombie behind. */
    ~Superprocess() override;

    /** How a wait ended, in this order of values. */
    enum class Response { timeout = 0, gotResult = 1, connectionLost = 2 };

    /** Starts the worker (unique ID "Veltrop", the platform's ping time-out) with its output
        going nowhere, and waits up to `readyTimeoutMs` for the worker's first message, which
        says that it runs and gives its process id. False when the worker did not start (a
        file that cannot be executed, a missing library): the platform's launch alone would
        report success and only lose the connection seconds later. */
    bool launch (const juce::File& executable, int readyTimeoutMs = 15000);

    /** The tag of the worker's first message. */
    static constexpr const char* readyTag = "VELTROP_READY";

    /** Waits up to `milliseconds` for a reply or the loss of the connection (the worker's
        death counts as that at once). On a reply, the parsed document (null if it was not XML)
        is moved into `reply`. */
    Response waitForWorker (int milliseconds, std::unique_ptr<juce::XmlElement>& reply);

    /** True while launched and not lost. */
    bool isConnected() const;

    //==============================================================================
    void handleMessageFromWorker (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;

private:
    mutable std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<juce::XmlElement> reply;
    bool connectionLost = false;
    bool gotResult = false;
    bool launched = false;
    bool ready = false;
    int workerPid = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Superprocess)
};
